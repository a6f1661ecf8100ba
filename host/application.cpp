#include "host/application.h"

#include <cstdlib>

#include "app/fatal.h"
#include "app/main_thread.h"
#include "host/webview_environment.h"

namespace qm::host {

Application::Application(const app::AppConfig& config, GtkApplication* gtk_application,
                         DisplayKind display, WebviewEnvironment& environment)
    : config_(config),
      gtk_application_(gtk_application),
      display_(display),
      environment_(environment) {
  // "activate" only queues the start notification; the main loop's first
  // pass handles it before anything else.
  activate_ = connect<void(GApplication*)>(gtk_application_, "activate",
                                           [this](GApplication*) { start_pending_ = true; });
}

Application::~Application() = default;

std::optional<Application::WindowAndWebview> Application::find_window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->webview() == nullptr) return std::nullopt;
  return WindowAndWebview{*it->second, *it->second->webview()};
}

void Application::handle_start() {
  // The hook is taken out before it runs, so it runs at most once even if
  // the start notification came again.
  if (started_) return;
  started_ = true;

  for (const app::WindowConfig& window_config : config_.windows) {
    if (!window_config.create) continue;
    Window::Callbacks callbacks;
    callbacks.on_event = [](Window&, const WindowEvent&) {
      // Window events go to the event channel, where no page of this
      // program can have a listener: nothing is evaluated in any page.
    };
    callbacks.on_close_requested = [this](Window& window) { handle_close_request(window); };
    callbacks.on_destroyed = [this](Window& window) { handle_destroyed(window); };
    auto made =
        Window::create(gtk_application_, window_config, config_.default_window_icon,
                       display_ == DisplayKind::Wayland, environment_, std::move(callbacks));
    if (!made) fatal("Failed to setup app: " + made.error().message);
    windows_.emplace(window_config.label, std::move(made).value());
  }

  if (setup_hook_) {
    SetupHook hook = std::move(*setup_hook_);
    setup_hook_.reset();
    if (auto result = hook(*this); !result)
      fatal("Failed to setup app: error encountered during setup hook: " + result.error().message);
  }
}

void Application::handle_close_request(Window& window) {
  // A page could hold the close back only through a close-request listener
  // of the event channel, which no page can register here: always close.
  window.release();
}

void Application::handle_destroyed(Window& window) {
  const std::string& label = window.label();
  // The window object is still running its own "destroy" handler; free it
  // from the main loop afterwards.
  auto it = windows_.find(label);
  if (it != windows_.end()) {
    Window* raw = it->second.release();
    windows_.erase(it);
    invoke_on_main([raw] { delete raw; });
  }
  if (windows_.empty()) exit_requested_ = true;
}

void Application::run() {
  assert_main_thread("Application::run");
  g_application_activate(G_APPLICATION(gtk_application_));
  while (true) {
    if (start_pending_) {
      start_pending_ = false;
      handle_start();
    }
    if (exit_requested_) break;
    gtk_main_iteration_do(TRUE);
  }
  // The loop has finished its pass: release what the windows kept, then
  // exit with the status of the exit decision.
  windows_.clear();
  environment_.release();
  // Let pending idle work (deferred frees) run before the loop is gone.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  mark_main_loop_ended();
  std::exit(0);
}

}  // namespace qm::host
