// Event names: every character alphabetic or numeric (in the Unicode sense),
// or one of "-", "/", ":" and "_". The empty name is valid.
#pragma once

#include <string_view>

#include "app/result.h"

namespace qm::bridge {

inline constexpr std::string_view kInvalidEventNameMessage =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

bool is_valid_event_name(std::string_view name);

// Fails with kInvalidEventNameMessage.
Result<void> validate_event_name(std::string_view name);

}  // namespace qm::bridge
