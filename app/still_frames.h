// Frames for a still page while WebDriver drives the program.
//
// Drawn without accelerated compositing, WebKit answers a WebDriver
// screenshot (of the view or of an element) only once the web process has
// painted its next frame after the request; the composited path draws one
// for the request. A page with nothing left to paint never paints again,
// so the screenshot would wait until the page changes, however long that
// is. The program therefore has a view that is driven, and drawn that way,
// present a frame whenever it has shown none for kStillFrameInterval.
#pragma once

#include <chrono>

#include "app/render_path.h"

namespace qm::app {

// The longest a driven view goes without a frame, so the longest a
// screenshot of a still page waits. Each such frame repaints the whole view
// on the CPU (about 10 ms over both processes for a 1200 x 800 view), so a
// still page costs about 4 % of one core, and a page that paints by itself
// nothing.
inline constexpr std::chrono::milliseconds kStillFrameInterval{250};

// Whether WebKit draws pages without accelerated compositing, from its
// variables as they stand once apply_render_path has run (the program's
// own choice is WEBKIT_DISABLE_COMPOSITING_MODE=1 by then): on for any
// value of that variable but "0", and under X11 whenever the DMA-BUF
// renderer is off, even with compositing forced.
bool draws_without_compositing(const RenderPathInputs& variables, bool x11);

// Whether a view needs frames for its still pages: it is driven by
// WebDriver (`automation`) and drawn without compositing.
bool needs_still_frames(const RenderPathInputs& variables, bool x11, bool automation);

// How long to wait before presenting a frame when the view's last one was
// `since_last_frame` ago: zero when it is due now.
std::chrono::milliseconds wait_for_still_frame(std::chrono::milliseconds since_last_frame);

}  // namespace qm::app
