// A page's print requests (window.print()): WebKit's own print dialog for
// those the print gate allows (app/print_gate.h), nothing for the rest, and
// the dialog found when it comes up, so that closing the window can
// cancel it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "app/external_scheme.h"
#include "app/glib_ptr.h"
#include "app/print_gate.h"
#include "app/signal.h"

namespace qm::host {

class PagePrinting {
 public:
  // `view`'s webview hands this object each "print" and each press its
  // frames report.
  explicit PagePrinting(WebKitWebView* view);
  // Cancels the print dialog, when one is up, and says it is gone.
  ~PagePrinting();
  PagePrinting(const PagePrinting&) = delete;
  PagePrinting& operator=(const PagePrinting&) = delete;

  void note_activation(app::FrameActivation activation);

  // The view's "print": FALSE lets WebKit open its print dialog, TRUE
  // refuses the request, and the page hears nothing of it.
  gboolean print(WebKitPrintOperation* operation);

  // Answers Cancel to the print dialog, when one is up. WebKit runs the
  // dialog in a main loop of its own (gtk_dialog_run), nested in the
  // program's, which ends once the dialog has its answer.
  void cancel();
  // Whether a print dialog is up.
  bool showing_dialog() const { return static_cast<bool>(dialog_); }

  // `on_dialog` is called with the print dialog when it comes up and with
  // null when it goes away.
  void set_on_dialog(std::function<void(GtkWindow* dialog)> on_dialog) {
    on_dialog_ = std::move(on_dialog);
  }

 private:
  static gboolean widget_mapped(GSignalInvocationHint* hint, guint count, const GValue* values,
                                gpointer data);
  void dialog_up(GtkWidget* dialog);
  void dialog_gone();

  WebKitWebView* view_;
  app::PrintGate gate_;
  guint map_signal_ = 0;
  gulong map_hook_ = 0;
  GObjectPtr<GtkWidget> dialog_;  // WebKit's print dialog while it is up
  Connection dialog_destroyed_;
  std::function<void(GtkWindow*)> on_dialog_;
  // Gone with this object: print() runs the main loop, which may end it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::host
