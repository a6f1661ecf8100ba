/*
 * Stores an answer's headers, prepares them for sending and checks that a request is well formed.
 */
#include "app/scheme_answer.h"

#include <glib.h>

#include <algorithm>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

// A header value may hold any byte but the control characters (tab aside).
bool is_valid_header_value(std::string_view value) {
  // Taking bytes as unsigned lets those from 0x80 up pass; as negative chars they would fall below
  // 0x20.
  return std::none_of(value.begin(), value.end(),
                      [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

}  // namespace

void SchemeAnswer::add_header(std::string_view name, std::string value) {
  // Appends without replacing, so a repeated name keeps all its values.
  headers.emplace_back(ascii_lower(name), std::move(value));
}

const std::string* SchemeAnswer::header(std::string_view name) const {
  return find_header(headers, name);
}

bool is_visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

WireHeaders wire_headers(const SchemeAnswer& answer) {
  WireHeaders wire;
  // A missing or unprintable type leaves content_type at its default.
  if (const std::string* type = answer.header("content-type"); type && is_visible_ascii(*type))
    wire.content_type = *type;
  // A value outside visible ASCII is sent as an empty string, but its header name stays.
  for (const auto& [name, value] : answer.headers)
    wire.headers.emplace_back(ascii_lower(name), is_visible_ascii(value) ? value : std::string());
  return wire;
}

bool is_valid_http_request(std::string_view method, std::string_view uri,
                           const HeaderList& headers) {
  if (!is_token(method)) return false;
  std::string uri_text(uri);
  // Only whether parsing succeeds matters; the parts are not used.
  GUriPtr parsed(g_uri_parse(uri_text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return false;
  return std::all_of(headers.begin(), headers.end(), [](const auto& header) {
    return is_token(header.first) && is_valid_header_value(header.second);
  });
}

}  // namespace qm::app
