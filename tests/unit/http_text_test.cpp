/*
 * Tests the text helpers behind HTTP handling: token syntax, ASCII case rules, header lookup,
 * percent decoding, and turning an offset into a line and column. The helpers share no state; each
 * check depends only on the arguments given. The edge cases matter here, such as embedded NUL
 * bytes, broken escapes and offsets beyond the text.
 */
#include "app/http_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::app {
namespace {

using namespace std::string_literals;

TEST(HttpTextTest, Tokens) {
  struct Row {
    const char* name;
    std::string text;
    bool token;
  };
  // The third row holds the 15 punctuation characters that HTTP allows in a token besides letters
  // and digits. The NUL row needs the s suffix: a plain literal would stop at the NUL, leaving
  // "a", which is a valid token.
  const Row rows[] = {
      {"method", "GET", true},
      {"header name", "Kiln-Invoke-Key", true},
      {"every extra character", "!#$%&'*+-.^_`|~", true},
      {"digits", "0123456789", true},
      {"empty", "", false},
      {"space", "GE T", false},
      {"colon", "X:Y", false},
      {"slash", "text/html", false},
      {"quote", "\"q\"", false},
      {"non-ASCII byte", "caf\xc3\xa9", false},
      {"NUL", "a\0b"s, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_token(row.text), row.token);
  }
}

// The literals below are split after a hex escape because B and b are hex digits and would
// otherwise be read as part of it.
TEST(HttpTextTest, CaseRules) {
  EXPECT_EQ(ascii_lower("Content-Type"), "content-type");
  EXPECT_EQ(ascii_lower("KILN://LocalHost:8080/"), "kiln://localhost:8080/");
  // Only ASCII letters change; other bytes stay, even those of upper-case
  // letters outside ASCII.
  EXPECT_EQ(ascii_lower("\xc3\x80"
                        "B\xff"),
            "\xc3\x80"
            "b\xff");

  EXPECT_TRUE(equal_ignoring_case("Origin", "oRIGIN"));
  EXPECT_TRUE(equal_ignoring_case("", ""));
  EXPECT_FALSE(equal_ignoring_case("Origin", "Origin2"));
  EXPECT_FALSE(equal_ignoring_case("Origin", "Origim"));
}

TEST(HttpTextTest, FindHeaderTakesTheFirstOfAnyCase) {
  // Two entries differ only in case, so the lookup must return "1", the earlier one, for any
  // spelling.
  const HeaderList headers = {
      {"Content-Type", "application/json"},
      {"kiln-callback", "1"},
      {"KILN-CALLBACK", "2"},
  };
  struct Row {
    const char* name;
    const char* value;  // null: not found
  };
  const Row rows[] = {
      {"content-type", "application/json"}, {"Kiln-Callback", "1"}, {"Content", nullptr},
      {"Content-Type-X", nullptr},          {"", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The result is a pointer, so a missing header (null) can be told from one with an empty
    // value.
    const std::string* found = find_header(headers, row.name);
    if (row.value == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, row.value);
    }
  }
  EXPECT_EQ(find_header({}, "Origin"), nullptr);
}

TEST(HttpTextTest, PercentDecodeKeepsBrokenEscapes) {
  struct Row {
    const char* name;
    std::string text;
    std::string decoded;
  };
  // A percent sign without two hex digits after it is kept, and scanning goes on with the next
  // character: in %%41 the first sign stays and %41 becomes A. Decoded output is not scanned
  // again, so %2541 gives %41 and not A.
  const Row rows[] = {
      {"nothing to decode", "plain", "plain"},
      {"empty", "", ""},
      {"space", "a%20b", "a b"},
      {"lower-case hex", "%7c", "|"},
      {"upper-case hex", "%7C", "|"},
      {"two in a row", "%41%42", "AB"},
      {"escape at the very end", "x%41", "xA"},
      {"percent at the end", "100%", "100%"},
      {"one hex digit", "%4", "%4"},
      {"not hex", "%zz", "%zz"},
      {"half hex", "%4g", "%4g"},
      {"broken then good", "%%41", "%A"},
      {"NUL byte", "a%00b", "a\0b"s},
      {"any byte", "%FF", "\xff"},
      {"no second decoding", "%2541", "%41"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(percent_decode(row.text), row.decoded);
  }
}

TEST(HttpTextTest, TextPositionCountsLinesAndColumns) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t offset;
    TextPosition position;
  };
  // Lines count from 1, and the column is the number of bytes between the last newline and the
  // offset, so it is 0 right after a newline. For "a\nbc" at offset 4, one newline and two bytes
  // after it give 2, 2. An offset past the end is treated as the end.
  const Row rows[] = {
      {"start of an empty text", "", 0, {1, 0}},      {"end of one line", "abc", 3, {1, 3}},
      {"inside the first line", "a\nbc", 1, {1, 1}},  {"on the newline itself", "a\nbc", 2, {2, 0}},
      {"end of the second line", "a\nbc", 4, {2, 2}}, {"after a final newline", "a\n", 2, {2, 0}},
      {"empty lines", "\n\n\n", 3, {4, 0}},           {"offset past the end", "ab\nc", 99, {2, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(text_position(row.text, row.offset), row.position);
  }
}

}  // namespace
}  // namespace qm::app
