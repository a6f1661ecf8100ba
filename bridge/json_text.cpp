#include "bridge/json_text.h"

#include <cstddef>
#include <optional>

#include "app/http_text.h"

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
  bool start_object(std::size_t size) { return enter() && dom_.start_object(size); }
  bool key(Json::string_t& value) { return dom_.key(value); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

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
  bool too_deep_ = false;
  bool is_syntax_ = false;
  std::size_t position_ = 0;
  std::string message_;

 private:
  // Refusing the level past the limit stops the parse there, so a page
  // cannot make the host build (and later copy or print, which recurse) a
  // tree deeper than kMaxJsonDepth.
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    too_deep_ = true;
    return false;
  }

  DomParser dom_;
  std::size_t depth_ = 0;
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

// "at line L, column C" for byte `position` (counted from 1, like the
// library's syntax errors).
std::string line_and_column(std::string_view text, std::size_t position) {
  const app::TextPosition at = app::text_position(text, position);
  return "at line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

// The byte just past the bracket that opens level `level` (counted from 1)
// of `text`; only called once the parser has met that level, so the text up
// to there is well-formed and strings need only their escapes skipped.
std::size_t opening_of_level(std::string_view text, std::size_t level) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth == level) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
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
  if (parser.too_deep_) {
    return Error{"JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels " +
                 line_and_column(text, opening_of_level(text, kMaxJsonDepth + 1))};
  }
  if (!parser.failed_) return Error{"invalid JSON"};
  if (parser.is_syntax_) return Error{without_tag(parser.message_)};
  return Error{without_tag(parser.message_) + " " + line_and_column(text, parser.position_)};
}

}  // namespace qm::bridge
