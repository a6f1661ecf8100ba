// The web contexts of the run: one per website data directory, shared by the
// webviews whose windows use it, and a fresh ephemeral one per incognito
// window. Every new context gets the private schemes and the download
// handling, and the first one made may be opened to automation.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/glib_ptr.h"
#include "app/result.h"
#include "app/signal.h"
#include "host/scheme_request.h"

namespace qm::host {

class WebviewRegistry;

// Turns spell checking of text fields on in `context`, in the languages of
// the user's locale that have a dictionary; once per context, later calls
// do nothing. WebKit loads the dictionaries at once, on the main thread,
// which takes tens of milliseconds (about 55 ms for hunspell's en_US) and
// holds some 6 MiB from then on, so webviews call this only when a field
// that is checked first takes the focus (host/webview.cpp).
void enable_spell_checking(WebKitWebContext* context);

// The website data directory a webview of `window` keeps its data in, from
// the window's own setting or the user's data home and `identifier`;
// nothing when there is no home to put it in. Not used for incognito
// windows, which keep nothing.
std::optional<std::string> website_data_directory_of(const app::WindowConfig& window,
                                                     const std::string& identifier);

class WebContexts {
 public:
  struct Scheme {
    const char* name;
    SchemeHandler& handler;
  };

  // `identifier` names the website data directory; the registry answers
  // automation sessions and, with the handlers, scheme requests. All must
  // outlive every context. `automation`: the run is opened to WebDriver
  // (app::automation_requested). `dns_host`: the host name every new
  // context looks up at once (app::network_hints), or empty.
  WebContexts(std::string identifier, const WebviewRegistry& webviews, std::vector<Scheme> schemes,
              bool automation, std::string dns_host = {});
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  struct Choice {
    GObjectPtr<WebKitWebContext> context;
    bool automation = false;  // the context accepts automation sessions
  };
  // The context for a webview of `window`. Fails when the website data
  // directory cannot be created.
  Result<Choice> for_window(const app::WindowConfig& window);

  // Drops the shared contexts, so WebKit writes website data out before the
  // process ends. Called once at exit, after the webviews are gone.
  void release();

 private:
  Choice make(GObjectPtr<WebKitWebContext> context);

  std::string identifier_;
  const WebviewRegistry& webviews_;
  std::vector<Scheme> schemes_;
  // By website data directory; no directory is a key too.
  std::map<std::optional<std::string>, Choice> shared_;
  std::vector<Connection> connections_;
  const bool automation_;
  const std::string dns_host_;
  bool made_context_ = false;
};

}  // namespace qm::host
