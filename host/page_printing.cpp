#include "host/page_printing.h"

#include "app/log.h"

namespace qm::host {
namespace {

// How many ready main-loop sources a print request lets run first.
constexpr int kPendingSources = 32;

// GTK's print dialog, by its type's name: its header and type function come
// with GTK's separate unix-print module, and nothing else of it is needed.
constexpr const char* kPrintDialogType = "GtkPrintUnixDialog";

}  // namespace

// WebKit makes its print dialog itself and hands the program no pointer to
// it, so the dialog is recognised when it is mapped: GTK's print dialog over
// this view's window. This program shows no print dialog of its own.
PagePrinting::PagePrinting(WebKitWebView* view)
    : view_(view), map_signal_(g_signal_lookup("map", GTK_TYPE_WIDGET)) {
  map_hook_ =
      g_signal_add_emission_hook(map_signal_, 0, &PagePrinting::widget_mapped, this, nullptr);
}

PagePrinting::~PagePrinting() {
  g_signal_remove_emission_hook(map_signal_, map_hook_);
  if (!dialog_) return;
  cancel();
  // Whoever follows the dialog lets it go with this object.
  if (on_dialog_) on_dialog_(nullptr);
}

void PagePrinting::note_activation(app::FrameActivation activation) {
  gate_.note_activation(activation, app::PrintGate::Clock::now());
}

gboolean PagePrinting::print(WebKitPrintOperation*) {
  // The frames' press reports come as script messages, which WebKit may
  // hand on after this request it sends as a synchronous one, though the
  // frame posted them before it asked: a sandboxed frame's report of the
  // message it printed from could come too late to count. What the main
  // loop has ready is handled first (WebKit's own dialog runs a loop here
  // as well), a bounded number of sources.
  const std::weak_ptr<bool> alive = alive_;
  for (int i = 0; i < kPendingSources && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  if (alive.expired()) return TRUE;
  const app::PrintDecision decision = gate_.decide(app::PrintGate::Clock::now());
  if (!decision.allowed()) {
    g_debug("print: refused, %s", app::print_refusal_reason(decision.refusal));
    return TRUE;
  }
  // WebKit's default: its print dialog over the view's window, for the
  // frame that asked, run to its end before the request returns.
  g_debug("print: WebKit's print dialog opens, %s",
          decision.after_press ? "after a press in the page" : "the page asked by itself");
  return FALSE;
}

void PagePrinting::cancel() {
  if (dialog_) gtk_dialog_response(GTK_DIALOG(dialog_.get()), GTK_RESPONSE_CANCEL);
}

gboolean PagePrinting::widget_mapped(GSignalInvocationHint*, guint count, const GValue* values,
                                     gpointer data) {
  try {
    auto* self = static_cast<PagePrinting*>(data);
    GObject* object = count > 0 ? G_OBJECT(g_value_get_object(&values[0])) : nullptr;
    if (object != nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(object), kPrintDialogType) == 0 &&
        GTK_IS_DIALOG(object)) {
      GtkWidget* parent = gtk_widget_get_toplevel(GTK_WIDGET(self->view_));
      if (GTK_IS_WINDOW(parent) &&
          gtk_window_get_transient_for(GTK_WINDOW(object)) == GTK_WINDOW(parent))
        self->dialog_up(GTK_WIDGET(object));
    }
  } catch (...) {
    warn_current_exception("the print dialog's map hook");
  }
  return TRUE;  // stays for the next map
}

void PagePrinting::dialog_up(GtkWidget* dialog) {
  if (dialog_.get() == dialog) return;
  dialog_ = GObjectPtr<GtkWidget>::retain(dialog);
  gate_.window_opened();
  // WebKit destroys its dialog once gtk_dialog_run returns.
  dialog_destroyed_ =
      connect<void(GtkWidget*)>(dialog, "destroy", [this](GtkWidget*) { dialog_gone(); });
  if (on_dialog_) on_dialog_(GTK_WINDOW(dialog));
}

void PagePrinting::dialog_gone() {
  // The handler goes with the dialog that is being destroyed.
  dialog_destroyed_.forget();
  dialog_.reset();
  gate_.window_closed(app::PrintGate::Clock::now());
  g_debug("print: the print window closed");
  if (on_dialog_) on_dialog_(nullptr);
}

}  // namespace qm::host
