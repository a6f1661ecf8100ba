#include "host/still_frames.h"

#include <chrono>

#include "app/still_frames.h"
#include "host/display_kind.h"
#include "host/render_path.h"

namespace qm::host {

bool StillFrames::needed(WebKitWebView* view, bool automation) {
  const bool x11 = display_kind_of(gtk_widget_get_display(GTK_WIDGET(view))) == DisplayKind::X11;
  return app::needs_still_frames(webkit_drawing_variables(), x11, automation);
}

StillFrames::StillFrames(WebKitWebView* view)
    : view_(view), last_frame_us_(g_get_monotonic_time()) {
  schedule();
}

void StillFrames::schedule() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::microseconds(g_get_monotonic_time() - last_frame_us_));
  const std::chrono::milliseconds wait = app::wait_for_still_frame(since);
  if (wait == std::chrono::milliseconds::zero()) {
    present();
    // The frame asked for counts from now, so that the wait until it is
    // drawn is not taken for a still page.
    last_frame_us_ = g_get_monotonic_time();
    schedule();
    return;
  }
  // Low priority: a frame for a screenshot never goes before real work.
  timer_.start(
      wait, [this] { schedule(); }, G_PRIORITY_LOW);
}

// Has the web process repaint the whole view without changing what it
// shows. The view's background colour is the one thing the UI process can
// change that makes the web process repaint and that no page can see. It is
// set one step away and back at once; WebKit keeps the colour in 8 bits a
// channel and ignores a set to the colour it already has, hence a whole
// step and two sets. The web process may paint between the two, so the
// step is in the alpha channel: a frame painted in between showed the view
// one red step off in screenshots (e2e.screenshot caught it), one painted
// with the alpha step has not been seen to differ.
void StillFrames::present() {
  GdkRGBA colour;
  webkit_web_view_get_background_color(view_, &colour);
  GdkRGBA step = colour;
  step.alpha = colour.alpha >= 0.5 ? colour.alpha - 1.0 / 255 : colour.alpha + 1.0 / 255;
  webkit_web_view_set_background_color(view_, &step);
  webkit_web_view_set_background_color(view_, &colour);
}

}  // namespace qm::host
