// What every webview of the run shares: the configuration, the run's page
// scripts, the drawing path, the live-webview registry, the private schemes
// with their handlers and the web contexts.
#pragma once

#include <string>
#include <vector>

#include "app/config.h"
#include "app/network_hints.h"
#include "app/permissions.h"
#include "app/render_path.h"
#include "app/result.h"
#include "bridge/page_script.h"
#include "bridge/scripts.h"
#include "host/ipc_scheme.h"
#include "host/local_scheme.h"
#include "host/render_path.h"
#include "host/web_contexts.h"
#include "host/webview_registry.h"

namespace qm::host {

class Webview;

class WebviewEnvironment {
 public:
  // `config`, `scripts` and `gate` must outlive the environment, which must
  // outlive every webview and web context (it lives for the whole run).
  // `render_path` is the drawing path chosen and applied at start;
  // `automation`, whether the run is opened to WebDriver; `hints`, what the
  // network is asked for ahead of the hand-over (app/network_hints.h).
  WebviewEnvironment(const app::AppConfig& config, const bridge::RunScripts& scripts,
                     const app::CommandGate& gate, app::RenderPath render_path, bool automation,
                     const app::NetworkHints& hints = {});
  WebviewEnvironment(const WebviewEnvironment&) = delete;
  WebviewEnvironment& operator=(const WebviewEnvironment&) = delete;

  // The web context for a webview of `window`.
  Result<WebContexts::Choice> context_for(const app::WindowConfig& window) {
    return contexts_.for_window(window);
  }
  // The bridge scripts for a webview of `window`, in injection order.
  std::vector<bridge::PageScript> page_scripts(const app::WindowConfig& window) const {
    return bridge::page_scripts(scripts_, window);
  }

  // The hosted application's origin, which the window that hands over
  // connects to ahead of the hand-over (host/connect_ahead.h), or empty.
  const std::string& hosted_origin() const { return hosted_origin_; }

  // How every webview of the run draws its pages (host/render_path.h).
  app::RenderPath render_path() const { return render_path_; }

  // A live webview starts or stops answering scheme requests, command
  // answers and automation sessions.
  void add(Webview& webview) { webviews_.add(webview); }
  void remove(const Webview& webview) { webviews_.remove(webview); }

  // A value the page of `webview`, at `uri`, posted to the "ipc" script
  // message handler, as text.
  void script_message(Webview& webview, const std::string& message, const std::string& uri) {
    ipc_.handle_script_message(webview, message, uri);
  }

  // Called once at exit, after the windows are gone: drops the web
  // contexts, so WebKit writes website data out before the process ends.
  void release() { contexts_.release(); }

 private:
  const bridge::RunScripts& scripts_;
  const app::RenderPath render_path_;
  const std::string hosted_origin_;
  WebviewRegistry webviews_;
  LocalScheme local_;
  IpcScheme ipc_;
  WebContexts contexts_;
};

}  // namespace qm::host
