// The command transport on the host side: the `ipc` scheme handler and the
// script-message fallback, both handing requests to the permission gate.
#pragma once

#include "app/permissions.h"
#include "host/scheme_request.h"

namespace qm::host {

struct WebviewEnvironment;

// Adds the "ipc" scheme handler to the environment's scheme handlers and sets
// its script-message hook. Call before the first webview is made; the
// environment and the gate must outlive every webview.
void install_command_transport(WebviewEnvironment& environment, const app::CommandGate& gate);

// The `ipc` scheme handler alone.
SchemeHandler make_ipc_scheme_handler(WebviewEnvironment& environment,
                                      const app::CommandGate& gate);

// Handles one message posted to the "ipc" script-message handler by the
// webview `label` whose page is at `uri`.
void handle_script_message(WebviewEnvironment& environment, const app::CommandGate& gate,
                           const std::string& label, const std::string& message,
                           const std::string& uri);

}  // namespace qm::host
