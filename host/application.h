// The running application: the GTK application object, the configured
// windows and the main loop.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/signal.h"
#include "host/display_kind.h"
#include "host/window.h"

namespace qm::host {

class WebviewEnvironment;

// Makes the application's accessible object, the one assistive technology
// lists the program by, answer the name set with g_set_application_name.
// GTK 3 names it after g_get_prgname(), which here is the identifier (it
// must be, for the window's class and app id). Call once, after GTK is
// initialised.
void name_accessible_application();

class Application {
 public:
  Application(const app::AppConfig& config, GtkApplication* gtk_application, DisplayKind display,
              WebviewEnvironment& environment);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Makes every window the configuration creates, each with its webview
  // loading its first page. A window that cannot be made is a fatal stop.
  // From then on, a later start that is handed over to this process raises
  // the window `main` (or the first one left). With a `notice` no webview
  // is made: each window shows that text instead (app/page_sandbox.h).
  void open_windows(const app::NoPageNotice* notice = nullptr);

  // The webview of the window with this label; null when there is no such
  // window or its page has closed the webview.
  Webview* webview(std::string_view label) const;

  // Runs the main loop until the last window is gone, then exits the
  // process with status 0. Never returns.
  [[noreturn]] void run();

 private:
  void linger_for_pages();
  void handle_destroyed(Window& window);
  void handle_activate();

  const app::AppConfig& config_;
  GtkApplication* gtk_application_;
  DisplayKind display_;
  WebviewEnvironment& environment_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::vector<Connection> connections_;
  bool exit_requested_ = false;
  bool linger_ = false;  // a window closed a running page (Window::lingers)
};

}  // namespace qm::host
