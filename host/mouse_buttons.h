// The back and forward buttons of a mouse go back and forward in the page's
// history, after the page has seen them as MouseEvents and not prevented it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace qm::host {

// Runs a script in the view's main frame; its result is not needed.
using EvaluateScript = std::function<void(std::string script)>;

class MouseButtons {
 public:
  virtual ~MouseButtons() = default;
};

// Adds the button event masks to `view` and connects "button-press-event"
// and "button-release-event". The returned object owns the held-buttons
// record and the handlers.
std::unique_ptr<MouseButtons> attach_mouse_buttons(WebKitWebView* view, EvaluateScript evaluate);

}  // namespace qm::host
