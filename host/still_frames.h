// Keeps a driven view presenting frames while its page is still, so that
// WebKit's WebDriver screenshots answer on the path without accelerated
// compositing (app/still_frames.h says why).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "app/signal.h"
#include "host/timer.h"

namespace qm::host {

class StillFrames {
 public:
  // Whether a view of this run needs it: `automation` is whether WebDriver
  // drives the view, read with WebKit's drawing variables as they are now
  // and the view's display.
  static bool needed(WebKitWebView* view, bool automation);

  // Watches `view`'s frames and presents one whenever none came for
  // app::kStillFrameInterval. The object must go before the view.
  static std::unique_ptr<StillFrames> attach(WebKitWebView* view);
  StillFrames(const StillFrames&) = delete;
  StillFrames& operator=(const StillFrames&) = delete;

 private:
  explicit StillFrames(WebKitWebView* view);
  void schedule();
  void present();

  WebKitWebView* view_;
  gint64 last_frame_us_;
  Timer timer_;
  std::vector<Connection> connections_;
};

}  // namespace qm::host
