// Looking the hosted host up and opening the connection the hand-over will
// use before any page exists.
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

// Asks the system's resolver for `host` (app::NetworkHints::dns_host) now,
// off the main thread, and drops the answer. Called first thing at start:
// where the desktop runs a caching resolver (systemd-resolved, a
// NetworkManager dnsmasq, nscd), the connection's own lookup, some 100 ms
// later in WebKit's network process, then finds the answer there or joins
// this question on its way. Without one it costs a question the network
// process asks again. Nothing when `host` is empty.
void look_up_ahead(const std::string& host);

}  // namespace qm::host
