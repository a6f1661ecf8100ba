// Opening the connection the hand-over will use before any page exists.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace qm::host {

// Has the network process open a connection to `origin`
// ("scheme://host[:port]", app::NetworkHints::preconnect_origin) now: the
// lookup and the TCP and TLS handshakes, no request. `view` is the view
// that will ask for the origin; its web context's network session keeps the
// connection, and the view's first request there takes it over. Nothing
// when `origin` is empty.
void connect_ahead(WebKitWebView* view, const std::string& origin);

}  // namespace qm::host
