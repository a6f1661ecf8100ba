// Filling script templates. A template holds placeholders of two kinds:
// __TEMPLATE_<name>__ stands for a value, written as a JSON.parse('…')
// expression, and __RAW_<name>__ for text put in unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::bridge {

struct Replacement {
  std::string placeholder;  // the whole placeholder, e.g. "__TEMPLATE_os_name__"
  std::string text;         // what goes in its place
};

// A __TEMPLATE_<name>__ replacement: the value's JSON text with every
// backslash and single quote escaped, wrapped as JSON.parse('…').
Replacement template_value(std::string_view name, const nlohmann::json& value);
// A __RAW_<name>__ replacement: `text` unchanged.
Replacement raw_value(std::string_view name, std::string text);

// The JSON.parse('…') expression for `value`.
std::string json_parse_expression(const nlohmann::json& value);

// Replaces every occurrence of each placeholder, one placeholder after the
// other in the given order. Text put in by a replacement is not scanned again
// for that same placeholder.
std::string render(std::string_view source, const std::vector<Replacement>& replacements);

}  // namespace qm::bridge
