// Keeps a driven view presenting frames while its page is still, so that
// WebKit's WebDriver screenshots answer on the path without accelerated
// compositing (app/still_frames.h says why).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/timer.h"

namespace qm::host {

class StillFrames {
 public:
  // Whether a view of this run needs it: `automation` is whether WebDriver
  // drives the view, read with WebKit's drawing variables as they are now
  // and the view's display.
  static bool needed(WebKitWebView* view, bool automation);

  // Presents a frame of `view` whenever none came for
  // app::kStillFrameInterval; its webview tells it of each frame drawn.
  // The object must go before the view.
  explicit StillFrames(WebKitWebView* view);
  StillFrames(const StillFrames&) = delete;
  StillFrames& operator=(const StillFrames&) = delete;

  // The view drew a frame ("draw", after WebKit's own handler): without
  // compositing, each frame the web process paints reaches the widget so.
  void drawn() { last_frame_us_ = g_get_monotonic_time(); }

 private:
  void schedule();
  void present();

  WebKitWebView* view_;
  gint64 last_frame_us_;
  Timer timer_;
};

}  // namespace qm::host
