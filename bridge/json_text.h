// Reading JSON that a page sent, with errors as values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/result.h"

namespace qm::bridge {

// Arrays and objects nested deeper than this are refused. Real payloads
// stay within a few dozen levels; 512 keeps well clear of them while the
// host's recursive steps on a parsed value (copying, writing it back as
// text) stay far from the end of the main thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses `text`. Every failure (syntax, but also a number too large for a
// double, or nesting deeper than kMaxJsonDepth) becomes an error whose
// message names the problem and its line and column; nothing throws.
Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace qm::bridge
