/*
 * Works byte by byte with GLib's ASCII functions, so results do not depend on the locale and bytes
 * above 127 are never taken for letters. The functions keep no state, and header lookup is built
 * on the case-insensitive comparison.
 */
#include "app/http_text.h"

#include <glib.h>

#include <algorithm>

namespace qm::app {

bool is_token(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  // all_of is true for an empty range, hence the separate test.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return g_ascii_isalnum(c) || kExtra.find(c) != std::string_view::npos;
  });
}

std::string ascii_lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = g_ascii_tolower(c);
  return result;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const std::string* find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return &value;
  }
  return nullptr;
}

std::string percent_decode(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
        g_ascii_isxdigit(text[i + 2])) {
      result.push_back(static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                                         g_ascii_xdigit_value(text[i + 2])));
      // Decoded bytes are not scanned again: "%2541" gives "%41".
      i += 2;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

TextPosition text_position(std::string_view text, std::size_t offset) {
  TextPosition position;
  for (char c : text.substr(0, offset)) {
    if (c == '\n') {
      ++position.line;
      position.column = 0;
    } else {
      ++position.column;
    }
  }
  return position;
}

}  // namespace qm::app
