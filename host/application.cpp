#include "host/application.h"

#include <cstdlib>

#include "app/closing.h"
#include "app/fatal.h"
#include "app/main_thread.h"
#include "host/download_notices.h"
#include "host/single_instance.h"
#include "host/webview_environment.h"
#include "host/window_actions.h"
#include "host/window_state_keeper.h"

namespace qm::host {

void name_accessible_application() {
  AtkObject* root = atk_get_root();
  // Only GTK's own application object: its class has no other instance,
  // so the name of no other accessible changes.
  if (root == nullptr || g_strcmp0(G_OBJECT_TYPE_NAME(root), "GtkToplevelAccessible") != 0) {
    g_debug("accessibility: no application object to name");
    return;
  }
  ATK_OBJECT_GET_CLASS(root)->get_name = [](AtkObject*) -> const gchar* {
    return g_get_application_name();
  };
}

Application::Application(const app::AppConfig& config, GtkApplication* gtk_application,
                         DisplayKind display, WebviewEnvironment& environment)
    : config_(config),
      gtk_application_(gtk_application),
      display_(display),
      environment_(environment) {
  set_window_action_accels(gtk_application_);
  attach_download_notices(G_APPLICATION(gtk_application_));
}

void Application::open_windows(const app::NoPageNotice* notice) {
  assert_main_thread("Application::open_windows");
  for (const app::WindowConfig& window_config : config_.windows) {
    if (!window_config.create) continue;
    // The program has one window; its size and state are kept between runs.
    std::optional<std::string> state_directory;
    if (window_config.label == app::kMainWindowLabel)
      state_directory = window_state_directory_for(config_.identifier);
    auto made = Window::create(
        gtk_application_, window_config, config_.default_window_icon,
        display_ == DisplayKind::Wayland, environment_,
        [this](Window& window) { handle_destroyed(window); }, std::move(state_directory), notice);
    if (!made) fatal("Failed to setup app: " + made.error().message);
    windows_.emplace(window_config.label, std::move(made).value());
  }
  connections_.push_back(connect<void(GApplication*)>(
      gtk_application_, "activate", [this](GApplication*) { handle_activate(); }));
}

void Application::handle_activate() {
  // Another start was handed over to this one: the user asked for the
  // program, so its window comes to the front. Nothing reloads.
  if (windows_.empty()) return;
  auto it = windows_.find(app::kMainWindowLabel);
  Window& window = it != windows_.end() ? *it->second : *windows_.begin()->second;
  window.present(activation_startup_id(gtk_application_));
}

Webview* Application::webview(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->webview();
}

void Application::handle_destroyed(Window& window) {
  // The window object is still running its own "destroy" handler; free it
  // from the main loop afterwards.
  auto it = windows_.find(window.label());
  if (it != windows_.end()) {
    Window* raw = it->second.release();
    windows_.erase(it);
    invoke_on_main([raw] { delete raw; });
  }
  if (window.lingers()) linger_ = true;
  if (windows_.empty()) {
    exit_requested_ = true;
    release_identifier(gtk_application_);
  }
}

void Application::run() {
  assert_main_thread("Application::run");
  while (!exit_requested_) gtk_main_iteration_do(TRUE);
  // The closed pages' pagehide, visibilitychange and unload handlers run
  // in their web processes while the loop goes on, and their beacons leave
  // through the network process; both end with the web contexts below.
  if (linger_) {
    bool waited = false;
    g_timeout_add(
        static_cast<guint>(app::kPageHideWait.count()),
        [](gpointer done) -> gboolean {
          *static_cast<bool*>(done) = true;
          return G_SOURCE_REMOVE;
        },
        &waited);
    g_debug("window: the closed page's last handlers get %lld ms",
            static_cast<long long>(app::kPageHideWait.count()));
    while (!waited) g_main_context_iteration(nullptr, TRUE);
  }
  // Release what the windows kept, then the web contexts, so that WebKit
  // writes website data out before the process ends.
  windows_.clear();
  environment_.release();
  // Let pending idle work (deferred frees) run before the loop is gone.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  mark_main_loop_ended();
  std::exit(0);
}

}  // namespace qm::host
