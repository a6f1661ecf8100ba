// Failed loads and ended web processes of one view: the program's own error
// page in place of WebKit's line, automatic tries while a network failure is
// shown, and one reload after the web content process ends.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace qm::host {

class LoadRecovery {
 public:
  // Connects to `view`'s load and process signals. The view must outlive
  // the returned object, whose destruction disconnects everything and stops
  // its timer. Connect it before the view starts its first load.
  static std::unique_ptr<LoadRecovery> attach(WebKitWebView* view);
  virtual ~LoadRecovery() = default;
};

}  // namespace qm::host
