#include "app/scheme_answer.h"

#include <glib.h>

#include <algorithm>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return g_ascii_tolower(static_cast<gchar>(c)); });
  return result;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// RFC 9110 token characters, used for methods and header names.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// A header value may hold any byte but the control characters (tab aside).
bool is_valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(),
                      [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

}  // namespace

void SchemeAnswer::add_header(std::string_view name, std::string value) {
  headers.emplace_back(lower(name), std::move(value));
}

const std::string* SchemeAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return &value;
  return nullptr;
}

bool is_visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

WireHeaders wire_headers(const SchemeAnswer& answer) {
  WireHeaders wire;
  if (const std::string* type = answer.header("content-type"); type && is_visible_ascii(*type))
    wire.content_type = *type;
  for (const auto& [name, value] : answer.headers)
    wire.headers.emplace_back(lower(name), is_visible_ascii(value) ? value : std::string());
  return wire;
}

bool is_valid_http_request(std::string_view method, std::string_view uri,
                           const HeaderList& headers) {
  if (!is_token(method)) return false;
  std::string uri_text(uri);
  GUriPtr parsed(g_uri_parse(uri_text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return false;
  return std::all_of(headers.begin(), headers.end(), [](const auto& header) {
    return is_token(header.first) && is_valid_header_value(header.second);
  });
}

}  // namespace qm::app
