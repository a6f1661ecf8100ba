// Reading JSON that a page sent, with errors as values.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/result.h"

namespace qm::bridge {

// Parses `text`. Every failure (syntax, but also a number too large for a
// double) becomes an error whose message names the problem and its line and
// column; nothing throws.
Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace qm::bridge
