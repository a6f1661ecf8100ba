// Keeps a window's size and maximized flag in the program's state file:
// reads it once before the window opens, and writes it one second after the
// last change of size or state and when the window closes.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "app/signal.h"
#include "app/window_geometry.h"
#include "app/window_state.h"
#include "host/timer.h"

namespace qm::host {

// The state kept in `directory`, when there is a usable one; a debug line
// says what was found or why it was ignored.
std::optional<app::SavedWindowState> restore_window_state(const std::string& directory);

// The program's own state directory: XDG_STATE_HOME (or its default) joined
// with the application identifier.
std::string window_state_directory_for(const std::string& identifier);

class WindowStateKeeper {
 public:
  // `opened` is how the window was asked to open and `restored` what was
  // read before it; the keeper follows the window from there.
  WindowStateKeeper(GtkWindow* window, std::string directory, const app::OpeningGeometry& opened,
                    const std::optional<app::SavedWindowState>& restored);
  WindowStateKeeper(const WindowStateKeeper&) = delete;
  WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

  // Writes the state now, if it changed; called when the window closes.
  void save();

 private:
  // Takes the window's size when it is in its normal state, and its
  // maximized flag unless it is fullscreen or minimized, neither of which
  // is kept.
  void observe();

  GtkWindow* window_;
  std::string directory_;
  app::SavedWindowState current_;
  std::optional<app::SavedWindowState> saved_;
  Timer debounce_;
  std::vector<Connection> connections_;
};

}  // namespace qm::host
