#include "host/application.h"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "app/closing.h"
#include "app/fatal.h"
#include "app/glib_ptr.h"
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

namespace {

// How many of this process's children run pages (app::runs_pages): the
// children of every thread, as /proc lists them.
int page_processes() {
  int count = 0;
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  if (tasks == nullptr) return 0;
  while (const char* task = g_dir_read_name(tasks)) {
    GCharPtr path(g_strdup_printf("/proc/self/task/%s/children", task));
    char* text = nullptr;
    if (!g_file_get_contents(path.get(), &text, nullptr, nullptr)) continue;
    GCharPtr children(text);
    GStrvPtr pids(g_strsplit(children.get(), " ", -1));
    for (char** pid = pids.get(); *pid != nullptr; ++pid) {
      if (**pid == '\0') continue;
      GCharPtr comm_path(g_strdup_printf("/proc/%s/comm", *pid));
      char* comm = nullptr;
      if (!g_file_get_contents(comm_path.get(), &comm, nullptr, nullptr)) continue;
      GCharPtr name(comm);
      g_strchomp(name.get());
      if (app::runs_pages(name.get())) ++count;
    }
  }
  g_dir_close(tasks);
  return count;
}

}  // namespace

// The closed pages' pagehide, visibilitychange and unload handlers run in
// their web processes while the loop goes on, and their beacons leave
// through the network process; both end with the web contexts, so the
// loop runs until the pages' processes are gone and a little more, bounded
// (app::page_hide_wait_over).
void Application::linger_for_pages() {
  using std::chrono::milliseconds;
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> none_at;
  bool tick = false;
  const guint source = g_timeout_add(
      50,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_CONTINUE;
      },
      &tick);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const int running = page_processes();
    if (running > 0)
      none_at.reset();
    else if (!none_at)
      none_at = now;
    std::optional<milliseconds> none_since;
    if (none_at) none_since = std::chrono::duration_cast<milliseconds>(now - *none_at);
    const auto elapsed = std::chrono::duration_cast<milliseconds>(now - start);
    if (app::page_hide_wait_over(elapsed, running, none_since)) {
      g_debug("window: the closed pages had %lld ms for their last handlers%s",
              static_cast<long long>(elapsed.count()), running > 0 ? ", and some still ran" : "");
      break;
    }
    tick = false;
    while (!tick) g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(source);
}

void Application::run() {
  assert_main_thread("Application::run");
  while (!exit_requested_) gtk_main_iteration_do(TRUE);
  // The closed pages' pagehide, visibilitychange and unload handlers run
  // in their web processes while the loop goes on, and their beacons leave
  // through the network process; both end with the web contexts below.
  if (linger_) linger_for_pages();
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
