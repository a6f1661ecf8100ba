// The command transport on the host side: the `ipc` scheme and the
// script-message fallback, both handing commands to the permission gate.
#pragma once

#include <string>

#include "app/permissions.h"
#include "host/scheme_request.h"

namespace qm::host {

class WebviewRegistry;

class IpcScheme final : public SchemeHandler {
 public:
  // The gate and the registry must outlive this object.
  IpcScheme(const app::CommandGate& gate, const WebviewRegistry& webviews);
  IpcScheme(const IpcScheme&) = delete;
  IpcScheme& operator=(const IpcScheme&) = delete;

  // Answers a request from its method, headers and the gate, never reading
  // its body.
  void handle(Webview* webview, SchemeRequest request, SchemeReply reply) override;

  // Handles one message that the page of `webview`, at `uri`, posted to the
  // "ipc" script-message handler; the answer is a script run in that page.
  void handle_script_message(Webview& webview, const std::string& message, const std::string& uri);

 private:
  const app::CommandGate& gate_;
  const WebviewRegistry& webviews_;
};

}  // namespace qm::host
