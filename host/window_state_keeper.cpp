#include "host/window_state_keeper.h"

#include <glib.h>

#include <chrono>

#include "app/main_thread.h"

namespace qm::host {
namespace {

// Resizing with the mouse sends a stream of configure events; the file is
// written once the window has kept one size for this long.
constexpr std::chrono::milliseconds kSaveDelay{1000};

std::string describe(const app::SavedWindowState& state) {
  return std::to_string(state.width) + "x" + std::to_string(state.height) +
         (state.maximized ? ", maximized" : "");
}

}  // namespace

std::optional<app::SavedWindowState> restore_window_state(const std::string& directory) {
  const std::string path = app::window_state_file(directory);
  auto read = app::read_window_state_file(path);
  if (!read) {
    g_debug("window state: ignored %s: %s", path.c_str(), read.error().message.c_str());
    return std::nullopt;
  }
  g_debug("window state: restored %s from %s", describe(read.value()).c_str(), path.c_str());
  return read.value();
}

std::string window_state_directory_for(const std::string& identifier) {
  return app::window_state_directory(g_get_user_state_dir(), identifier);
}

WindowStateKeeper::WindowStateKeeper(GtkWindow* window, std::string directory,
                                     const app::OpeningGeometry& opened,
                                     const std::optional<app::SavedWindowState>& restored)
    : window_(window), directory_(std::move(directory)), saved_(restored) {
  current_ = {opened.size.width, opened.size.height, opened.maximize};
  auto changed = [this] {
    observe();
    debounce_.start(kSaveDelay, [this] { save(); });
  };
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEventConfigure*)>(
      window_, "configure-event", [changed](GtkWidget*, GdkEventConfigure*) {
        changed();
        return FALSE;
      }));
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEventWindowState*)>(
      window_, "window-state-event", [changed](GtkWidget*, GdkEventWindowState*) {
        changed();
        return FALSE;
      }));
}

void WindowStateKeeper::observe() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr) return;
  const GdkWindowState state = gdk_window_get_state(gdk_window);
  if ((state & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED)) != 0) return;
  current_.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  // A maximized or tiled window has the size the desktop gave it; the size
  // to come back to is the one from before.
  if ((state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_TILED)) != 0) return;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  if (width > 0 && height > 0) {
    current_.width = width;
    current_.height = height;
  }
}

void WindowStateKeeper::save() {
  assert_main_thread("WindowStateKeeper::save");
  debounce_.stop();
  observe();
  if (saved_ == current_) return;
  const std::string path = app::window_state_file(directory_);
  if (auto written = app::write_window_state_file(directory_, current_); !written) {
    // The window works all the same; only its next start does not know.
    g_message("window state: cannot write %s: %s", path.c_str(), written.error().message.c_str());
    return;
  }
  saved_ = current_;
  g_debug("window state: wrote %s to %s", describe(current_).c_str(), path.c_str());
}

}  // namespace qm::host
