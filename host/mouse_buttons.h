// The back and forward buttons of a mouse go back and forward in the page's
// history, after the page has seen them as MouseEvents and not prevented it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mouse_buttons.h"
#include "app/signal.h"

namespace qm::host {

// Runs a script in the view's main frame; its result is not needed.
using EvaluateScript = std::function<void(std::string script)>;

class MouseButtons {
 public:
  // Adds the button event masks to `view` and connects
  // "button-press-event" and "button-release-event". The returned object
  // owns the held-buttons record and the handlers; its handlers point at
  // it, so it stays where it was made.
  static std::unique_ptr<MouseButtons> attach(WebKitWebView* view, EvaluateScript evaluate);
  MouseButtons(const MouseButtons&) = delete;
  MouseButtons& operator=(const MouseButtons&) = delete;

 private:
  MouseButtons(WebKitWebView* view, EvaluateScript evaluate);
  gboolean handle(GdkEventButton* event);

  EvaluateScript evaluate_;
  app::HeldMouseButtons held_;
  std::vector<Connection> connections_;
};

}  // namespace qm::host
