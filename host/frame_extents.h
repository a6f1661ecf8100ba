// The window manager's frame around a window, asked for before the window
// is first shown: GTK 3 sizes a window's content and never counts the
// title bar and borders the window manager adds, so a window sized to the
// work area would reach below it. On X11 a window manager that supports
// _NET_REQUEST_FRAME_EXTENTS sets _NET_FRAME_EXTENTS on an unmapped window
// when asked (openbox answers within a few milliseconds). Elsewhere there
// is nothing to ask: under Wayland the title bar is the program's own and
// part of the window's size.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "app/window_geometry.h"

namespace qm::host {

// Realizes `window` (not yet shown) and asks for its frame, waiting for the
// answer for at most `wait_ms`. Logical pixels, rounded up; nothing when
// the display is not X11, no window manager says it answers, or none came.
std::optional<app::FrameExtents> request_frame_extents(GtkWindow* window, int wait_ms = 50);

}  // namespace qm::host
