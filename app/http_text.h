// Small text rules shared by the request parsers and the scheme answers:
// HTTP tokens, ASCII case, header lookup, percent-decoding, and the line and
// column of a place in a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::app {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// An RFC 9110 token (methods, header names, MIME types and parameter
// names): one or more of the letters, digits and "!#$%&'*+-.^_`|~".
bool is_token(std::string_view text);

// `text` with the ASCII letters in lower case; other bytes as they are.
std::string ascii_lower(std::string_view text);

// Equal when compared without regard to ASCII case.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The first header of that name, compared without regard to case, or null.
const std::string* find_header(const HeaderList& headers, std::string_view name);

// Percent-decoding that keeps a "%" not followed by two hex digits as it is,
// so a malformed escape still names something. (GLib's unescape functions
// refuse such input outright.) The result may hold any byte.
std::string percent_decode(std::string_view text);

// Where the byte at `offset` of `text` stands: lines counted from 1, the
// column as the number of bytes before it on its line. An offset past the
// end counts as the end.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
  bool operator==(const TextPosition&) const = default;
};
TextPosition text_position(std::string_view text, std::size_t offset);

}  // namespace qm::app
