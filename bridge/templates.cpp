/*
 * Fills templates by plain text search: template_value and raw_value pair a placeholder with its
 * text, and render applies the pairs in turn.
 */
#include "bridge/templates.h"

namespace qm::bridge {

std::string json_parse_expression(const nlohmann::json& value) {
  // ensure_ascii keeps line and paragraph separators out of the literal, and
  // the replace handler keeps invalid UTF-8 in a string from throwing.
  std::string json = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string expression = "JSON.parse('";
  expression.reserve(json.size() + 16);
  for (char c : json) {
    // JavaScript undoes one level of escaping before JSON.parse runs: a newline, \n in the JSON,
    // is written \\n here and arrives as \n.
    if (c == '\\' || c == '\'') expression.push_back('\\');
    expression.push_back(c);
  }
  expression += "')";
  return expression;
}

Replacement template_value(std::string_view name, const nlohmann::json& value) {
  return Replacement{"__TEMPLATE_" + std::string(name) + "__", json_parse_expression(value)};
}

Replacement raw_value(std::string_view name, std::string text) {
  return Replacement{"__RAW_" + std::string(name) + "__", std::move(text)};
}

std::string render(std::string_view source, const std::vector<Replacement>& replacements) {
  std::string text(source);
  for (const Replacement& replacement : replacements) {
    // An empty placeholder would match at every position without moving forward, and the loop
    // would not end.
    if (replacement.placeholder.empty()) continue;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(replacement.placeholder); at != std::string::npos;
         at = text.find(replacement.placeholder, from)) {
      out.append(text, from, at - from);
      out += replacement.text;
      from = at + replacement.placeholder.size();
    }
    out.append(text, from, std::string::npos);
    // The next placeholder is searched for in this result, including text just put in.
    text = std::move(out);
  }
  return text;
}

}  // namespace qm::bridge
