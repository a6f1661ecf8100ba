// Window geometry decisions: size-hint flags, the size a window opens at,
// and validation of the raw window icon.
#pragma once

#include <cstdint>
#include <optional>

#include "app/config.h"
#include "app/window_state.h"

namespace qm::app {

// Which size limits the window manager is told about.
enum class SizeHint : unsigned { None = 0, Min = 1, Max = 2, MinMax = 3 };

struct SizeHints {
  SizeHint flags = SizeHint::None;
  int min_width = 0, min_height = 0;
  int max_width = 0, max_height = 0;
};

// A limit counts as configured when either of its dimensions is. A missing
// dimension of a configured limit is left open (0 for a minimum, the largest
// int for a maximum).
SizeHints size_hints_for(const WindowConfig& window);

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The borders and title bar a window manager draws around a window, in
// logical pixels.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};

// What is left of the work area for a window's content once its frame is
// drawn around it (never less than 1 × 1).
WindowSize content_area(WindowSize work_area, const FrameExtents& frame);

// How a window opens, in logical pixels.
struct OpeningGeometry {
  WindowSize size;     // what gtk_window_resize asks for
  WindowSize minimum;  // the minimum for the geometry hints
  bool maximize = false;
};

// The size a window opens at: the restored size when there is one, else
// the configured one, never larger than the work area of the monitor it
// opens on (when that is known). A minimum larger than the work area
// yields to it in that axis, since a window that cannot fit on the screen
// cannot be used; the size is then at least the minimum that is left. A
// restored maximized window is maximized, with its restored size kept for
// when it is no longer.
OpeningGeometry opening_geometry(WindowSize configured, WindowSize minimum,
                                 const std::optional<SavedWindowState>& restored,
                                 const std::optional<WindowSize>& work_area);

// Row length in bytes of a tightly packed RGBA image.
int icon_row_length(int width);
// An icon is usable when width, height and row length are at least 1 and it
// holds at least row_length * (height - 1) + width * 4 bytes.
bool icon_is_valid(int width, int height, int row_length, std::size_t bytes);

}  // namespace qm::app
