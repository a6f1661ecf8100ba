// What every webview of the run shares: the configuration, the page scripts,
// the private schemes with their handlers, the hooks into the rest of the
// host, and the web contexts keyed by website data directory.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/asset_table.h"
#include "app/config.h"
#include "app/glib_ptr.h"
#include "app/signal.h"
#include "bridge/page_script.h"
#include "host/scheme_request.h"

namespace qm::host {

// One web context and what the webviews using it have set up on it.
struct WebContextRecord {
  GObjectPtr<WebKitWebContext> context;
  bool automation_allowed = false;
  std::set<std::string> labels;      // webviews using it
  std::set<std::string> schemes;     // private schemes handed to its webviews
  std::set<std::string> registered;  // of those, the ones registered with WebKit
  std::vector<Connection> connections;
};

enum class PageLoad { Started, Finished };

struct WebviewEnvironment {
  // Registers the local content scheme "kiln".
  explicit WebviewEnvironment(const app::AppConfig& app_config);
  WebviewEnvironment(const WebviewEnvironment&) = delete;
  WebviewEnvironment& operator=(const WebviewEnvironment&) = delete;

  const app::AppConfig& config;
  // Page scripts of the run, in injection order (made once at start-up).
  // The message-handler script that defines `window.ipc` goes ahead of them.
  std::vector<bridge::PageScript> page_scripts;

  // Private schemes by name; each webview registers them on its web context
  // once. "kiln" is set by the constructor; the command transport adds "ipc".
  std::map<std::string, SchemeHandler> scheme_handlers;

  // A value a page posted to the "ipc" script message handler, as text,
  // with the label of the webview and its current address.
  std::function<void(const std::string& label, const std::string& message, const std::string& uri)>
      on_script_message;

  // Committed ("started") and finished page loads.
  std::function<void(const std::string& label, PageLoad kind, const std::string& uri)> on_page_load;

  // The compiled-in pages served by "kiln".
  app::AssetTable assets;

  // Web contexts by website data directory; no directory is a key too.
  std::map<std::optional<std::string>, WebContextRecord> contexts;
  // Whether any web context was made yet: only the first may allow
  // automation.
  bool made_context = false;

  // The live views by label, and each one's window origin.
  std::map<std::string, WebKitWebView*> views;
  std::map<std::string, std::string> origins;

  // Called once at exit, after the windows are gone: drops the web
  // contexts, so WebKit writes website data out before the process ends.
  void release();
};

}  // namespace qm::host
