// Files dragged onto a webview from another program are taken by the host:
// the page never receives a drop of them.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace qm::host {

class FileDrop {
 public:
  virtual ~FileDrop() = default;
};

// Connects the four drag signals of `view`. The returned object owns the
// drag state and the handlers; destroying it disconnects them and drops a
// pending deferred leave. The drag reports reach no page in this program: a
// drop of our files is always taken as handled.
std::unique_ptr<FileDrop> attach_file_drop(WebKitWebView* view);

}  // namespace qm::host
