// What the program asks the network for ahead of the hand-over: the hosted
// application's host name to look up and its origin to open a connection
// to, while the web process starts and the loading page paints; and which
// window asks.
#pragma once

#include <string>
#include <string_view>

namespace qm::app {

struct NetworkHints {
  // The host name to look up at once, in ASCII (IDNA); empty when there is
  // nothing to look up: an IP literal, or localhost, which the resolver
  // answers without the network.
  std::string dns_host;
  // The origin to open a connection to, as "scheme://host[:port]" with a
  // default port left out; empty for anything but http and https.
  std::string preconnect_origin;
};

// The hints for the hosted application at `url`; both empty when `url` is
// not an absolute http or https address with a host.
NetworkHints network_hints(std::string_view url);

// Whether the view of the window `window_label`, whose first page is
// `first_address`, opens the connection to the hosted application ahead:
// only the window that hands over does, the main window when it starts on
// one of the local scheme's pages (the loading page).
bool connects_ahead(std::string_view window_label, std::string_view first_address);

}  // namespace qm::app
