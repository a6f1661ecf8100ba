/*
 * Joins a run's shared parts: the ipc handler and the web contexts work on the same webview
 * registry.
 */
#include "host/webview_environment.h"

namespace qm::host {

// Members initialise in header order: keep webviews_ before ipc_, and both handlers before
// contexts_.
WebviewEnvironment::WebviewEnvironment(const app::AppConfig& config,
                                       const bridge::RunScripts& scripts,
                                       const app::CommandGate& gate, app::RenderPath render_path,
                                       bool automation, const app::NetworkHints& hints)
    : scripts_(scripts),
      render_path_(render_path),
      hosted_origin_(hints.preconnect_origin),
      ipc_(gate, webviews_),
      contexts_(config.identifier, webviews_, {{"ipc", ipc_}, {"kiln", local_}}, automation,
                hints.dns_host) {}

}  // namespace qm::host
