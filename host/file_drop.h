// Files dragged onto a webview from another program are taken by the host:
// the page never receives a drop of them.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "app/file_drag.h"

namespace qm::host {

// Receives every drag report (enter, over, drop, leave) and answers whether
// the drop was handled; the event channel is where these would go.
using DragEventHook = std::function<bool(const app::DragReport&)>;

// The event channel reaches no page in this program, so every report is
// answered as handled.
bool drag_event_handled(const app::DragReport& report);

class FileDrop {
 public:
  virtual ~FileDrop() = default;
};

// Connects the four drag signals of `view`. The returned object owns the
// drag state and the handlers; destroying it disconnects them and drops a
// pending deferred leave.
std::unique_ptr<FileDrop> attach_file_drop(WebKitWebView* view,
                                           DragEventHook hook = drag_event_handled);

}  // namespace qm::host
