// What a private URL scheme hands back to the webview, and the rules by which
// its headers are put on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/http_text.h"

namespace qm::app {

struct SchemeAnswer {
  std::uint16_t status = 200;
  // In the order they were added; names are stored in lower case.
  HeaderList headers;
  // The content, as bytes.
  std::string body;

  // Appends a header; the name is lower-cased.
  void add_header(std::string_view name, std::string value);
  // The first header of that name (case-insensitive), or null.
  const std::string* header(std::string_view name) const;
};

// True when every byte is visible ASCII (0x20..0x7E) or a tab.
bool is_visible_ascii(std::string_view value);

// The headers as they are handed to WebKit: the content type (only when the
// answer has one and it is visible ASCII) and every header in order, a value
// with any other byte replaced by an empty value.
struct WireHeaders {
  std::optional<std::string> content_type;
  HeaderList headers;
};
WireHeaders wire_headers(const SchemeAnswer& answer);

// Whether a method, a URI and header list read from WebKit form a request
// an HTTP server would accept: a token method, a parsable absolute URI,
// token header names and values free of control bytes other than tab.
bool is_valid_http_request(std::string_view method, std::string_view uri,
                           const HeaderList& headers);

}  // namespace qm::app
