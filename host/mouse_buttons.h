// The back and forward buttons of a mouse go back and forward in the page's
// history, after the page has seen them as MouseEvents and not prevented it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app/mouse_buttons.h"

namespace qm::host {

// Runs a script in the view's main frame; its result is not needed.
using EvaluateScript = std::function<void(std::string script)>;

class MouseButtons {
 public:
  // Adds the button event masks to `view`; its webview hands this object
  // each "button-press-event" and "button-release-event".
  MouseButtons(WebKitWebView* view, EvaluateScript evaluate);
  MouseButtons(const MouseButtons&) = delete;
  MouseButtons& operator=(const MouseButtons&) = delete;

  // TRUE when the event was the back or forward button's, which the page
  // gets as a MouseEvent instead of WebKit.
  gboolean handle(GdkEventButton* event);

 private:
  EvaluateScript evaluate_;
  app::HeldMouseButtons held_;
};

}  // namespace qm::host
