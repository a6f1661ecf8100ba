#include "app/network_hints.h"

#include <glib.h>

#include "app/config.h"
#include "app/glib_ptr.h"
#include "app/handover.h"

namespace qm::app {
namespace {

// RFC 6761: localhost and every name under it are the machine itself, which
// the resolver answers without asking a server.
// `host` is in lower case.
bool is_localhost(std::string_view host) {
  // A trailing dot names the same host.
  if (host.ends_with('.')) host.remove_suffix(1);
  return host == "localhost" || host.ends_with(".localhost");
}

}  // namespace

NetworkHints network_hints(std::string_view url) {
  const std::string text(url);
  GErrorPtr error;
  // GUri keeps the percent-decoded host, IPv6 literals without brackets.
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, out(error)));
  if (!uri) return {};
  const char* scheme = g_uri_get_scheme(uri.get());
  const bool https = g_ascii_strcasecmp(scheme, "https") == 0;
  if (!https && g_ascii_strcasecmp(scheme, "http") != 0) return {};
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0') return {};

  NetworkHints hints;
  const bool literal = g_hostname_is_ip_address(host) != FALSE;
  std::string ascii;
  if (literal) {
    ascii = host;
  } else {
    GCharPtr converted(g_hostname_to_ascii(host));
    if (!converted) return {};
    ascii = converted.get();
    for (char& c : ascii) c = g_ascii_tolower(c);
    if (!is_localhost(ascii)) hints.dns_host = ascii;
  }
  const int port = g_uri_get_port(uri.get());
  std::string origin = https ? "https://" : "http://";
  origin += ascii.find(':') != std::string::npos ? "[" + ascii + "]" : ascii;
  if (port != -1 && port != (https ? 443 : 80)) origin += ":" + std::to_string(port);
  hints.preconnect_origin = std::move(origin);
  return hints;
}

bool connects_ahead(std::string_view window_label, std::string_view first_address) {
  return window_label == kMainWindowLabel && is_local_address(first_address);
}

}  // namespace qm::app
