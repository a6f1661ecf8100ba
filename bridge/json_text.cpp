#include "bridge/json_text.h"

#include <cstddef>

namespace qm::bridge {

namespace {

using Json = nlohmann::json;
using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the value like the library's own parser, but keeps the byte
// position of the first error: the library's out_of_range message ("number
// overflow") carries none.
class PositionedParser {
 public:
  explicit PositionedParser(Json& result) : dom_(result, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return dom_.start_object(size); }
  bool key(Json::string_t& value) { return dom_.key(value); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t size) { return dom_.start_array(size); }
  bool end_array() { return dom_.end_array(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    if (!failed_) {
      failed_ = true;
      position_ = position;
      message_ = e.what();
      is_syntax_ = e.id >= 100 && e.id < 200;
    }
    return false;
  }

  bool failed_ = false;
  bool is_syntax_ = false;
  std::size_t position_ = 0;
  std::string message_;

 private:
  DomParser dom_;
};

// Drops the library's "[json.exception.x.NNN] " tag.
std::string without_tag(std::string_view text) {
  if (text.starts_with('[')) {
    if (std::size_t close = text.find("] "); close != std::string_view::npos) {
      text.remove_prefix(close + 2);
    }
  }
  return std::string(text);
}

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text) {
  Json result;
  PositionedParser parser(result);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &parser);
  } catch (const nlohmann::json::exception& e) {
    return Error{without_tag(e.what())};
  }
  if (ok && !parser.failed_) return result;
  if (!parser.failed_) return Error{"invalid JSON"};
  if (parser.is_syntax_) return Error{without_tag(parser.message_)};
  // Byte position, counted from 1 like the syntax errors' columns.
  std::size_t end = std::min(parser.position_, text.size());
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return Error{without_tag(parser.message_) + " at line " + std::to_string(line) + ", column " +
               std::to_string(column)};
}

}  // namespace qm::bridge
