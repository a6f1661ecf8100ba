// The native window: a GtkApplicationWindow holding one webview in a
// vertical box, in an overlay that shows the wait indicator over it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/glib_ptr.h"
#include "app/page_sandbox.h"
#include "app/result.h"
#include "app/signal.h"
#include "app/window_geometry.h"
#include "host/timer.h"
#include "host/wait_indicator.h"
#include "host/webview.h"
#include "host/window_state_keeper.h"

namespace qm::host {

class WebviewEnvironment;

class Window {
 public:
  // Makes the window with its webview. `on_destroyed` is called from the
  // window's "destroy"; do not delete the Window from inside the call.
  // With a `state_directory` the window opens at the size and state kept
  // there from the last run and keeps them there for the next one. With a
  // `notice` the window holds that text in place of a webview: no page can
  // be shown in this run (app/page_sandbox.h).
  static Result<std::unique_ptr<Window>> create(
      GtkApplication* application, const app::WindowConfig& config, const app::WindowIcon& icon,
      bool wayland, WebviewEnvironment& environment, std::function<void(Window&)> on_destroyed,
      std::optional<std::string> state_directory = {}, const app::NoPageNotice* notice = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Destroys the webview and the GTK window.
  void release();

  // Raises the window and asks for the focus, as a start that was handed
  // over to this process wants: `startup_id` is its launcher's
  // startup-notification id, which ends the launcher's notification and
  // carries the time the desktop's focus rules compare.
  void present(const std::optional<std::string>& startup_id);

  // The window's webview; null once the page has closed itself.
  Webview* webview() const { return webview_.get(); }
  // Whether the window closed a page that was running, whose pagehide and
  // unload handlers the program should give time to run before it ends.
  bool lingers() const { return lingers_; }
  const std::string& label() const { return config_.label; }

 private:
  Window(const app::WindowConfig& config, std::function<void(Window&)> on_destroyed);

  // The steps of create(), in their order.
  Result<void> make_gtk_window(GtkApplication* application);
  void add_title_bar();
  void apply_geometry(const std::optional<app::SavedWindowState>& restored);
  GtkBox* add_content_box();
  void apply_decorations();
  void follow_color_scheme();
  void show();
  void connect_signals();
  Result<void> set_icon(const app::WindowIcon& icon);
  Result<void> add_webview(GtkBox* box, WebviewEnvironment& environment);
  // Puts `notice` in place of the webview, with one button, `button`,
  // that has the focus and runs `pressed`.
  void add_notice(const app::NoPageNotice& notice, const char* button,
                  std::function<void()> pressed);
  void remove_notice();
  // The page closed its view: a notice in its place, and the way back.
  void page_closed();
  void open_page_again();
  void watch_webview();

  void attach_edge_resize();
  // Queues the window's close request on the main loop, as its close
  // button does; close_requested then asks the page or closes.
  void request_close();
  void close_requested();
  // While a page's print dialog is up: GTK's event handler is
  // filter_event, which lets the window's close request and Ctrl+Q through
  // the dialog's grab (pass_through_print_dialog).
  void print_dialog_changed(GtkWindow* dialog);
  void filter_events(bool on);
  static void filter_event(GdkEvent* event, gpointer data);
  bool pass_through_print_dialog(GdkEvent* event);

  app::WindowConfig config_;
  std::function<void(Window&)> on_destroyed_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  std::unique_ptr<Webview> webview_;
  GtkBox* box_ = nullptr;                          // holds the webview or the notice
  std::unique_ptr<WaitIndicator> wait_indicator_;  // over box_, while a page waits
  WebviewEnvironment* environment_ = nullptr;      // makes a webview again
  GtkWidget* notice_ = nullptr;                    // the notice shown, owned by box_
  std::string handover_;                           // the closed view's hand-over
  bool page_closed_ = false;                       // the notice says the page closed itself
  app::OpeningGeometry opening_;
  std::unique_ptr<WindowStateKeeper> state_keeper_;
  std::vector<Connection> connections_;
  GObjectPtr<GtkWidget> print_dialog_;  // the page's print dialog, while it is up
  bool filtering_events_ = false;
  bool destroyed_ = false;
  // A close request asked the page whether it may go; no answer yet.
  bool asking_close_ = false;
  Timer close_bound_;  // closes regardless when the page does not answer
  bool lingers_ = false;
  // Queued work checks this to learn whether the window still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::host
