// What the program asks the network for ahead of the hand-over: the hosted
// application's host name to look up and its origin to open a connection
// to, while the web process starts and the loading page paints.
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

}  // namespace qm::app
