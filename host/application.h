// The running application: the GTK application object, the configured
// windows, the one-time set-up hook and the main loop.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "app/result.h"
#include "app/signal.h"
#include "host/window.h"

namespace qm::host {

struct WebviewEnvironment;

enum class DisplayKind { X11, Wayland, Other };

class Application {
 public:
  using SetupHook = std::function<Result<void>(Application&)>;

  Application(const app::AppConfig& config, GtkApplication* gtk_application, DisplayKind display,
              WebviewEnvironment& environment);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }

  // The window with this label, when it was made with a webview.
  struct WindowAndWebview {
    Window& window;
    Webview& webview;
  };
  std::optional<WindowAndWebview> find_window(std::string_view label);

  // Runs the main loop until the last window is gone, then exits the
  // process with status 0. Never returns.
  [[noreturn]] void run();

 private:
  void handle_start();
  void handle_close_request(Window& window);
  void handle_destroyed(Window& window);

  const app::AppConfig& config_;
  GtkApplication* gtk_application_;
  DisplayKind display_;
  WebviewEnvironment& environment_;
  std::optional<SetupHook> setup_hook_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  Connection activate_;
  bool start_pending_ = false;
  bool started_ = false;
  bool exit_requested_ = false;
};

}  // namespace qm::host
