/*
 * Checks the headers of answers to custom-scheme requests and the validity test for such requests.
 * Headers are stored in the answer by lower-cased name, then turned into a wire form that drops
 * unsuitable values and gives the content type separately. The request check is looser: it accepts
 * header values that the wire form would empty.
 */
#include "app/scheme_answer.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(SchemeAnswerTest, HeaderNamesAreLowerCasedAndFoundInAnyCase) {
  SchemeAnswer answer;
  answer.add_header("Access-Control-Allow-Origin", "kiln://localhost");
  answer.add_header("X-First", "1");
  // A repeated name is stored as a further entry, not merged or replaced, and a lookup returns the
  // first one.
  answer.add_header("x-first", "2");
  ASSERT_EQ(answer.headers.size(), 3u);
  EXPECT_EQ(answer.headers[0].first, "access-control-allow-origin");
  // Stops the test on a null result, which a lookup gives for a missing name, before the pointer
  // is read.
  ASSERT_NE(answer.header("X-FIRST"), nullptr);
  EXPECT_EQ(*answer.header("X-FIRST"), "1");
  EXPECT_EQ(answer.header("content-type"), nullptr);
}

TEST(SchemeAnswerTest, WireValuesKeepOnlyVisibleAsciiAndTab) {
  struct Row {
    const char* name;
    std::string value;
    std::string wire;
  };
  // One bad byte empties the whole value: "a\nb" becomes empty, not "ab". The row with a nul gives
  // its length of 3, because the text would otherwise end at the nul.
  const Row rows[] = {
      {"plain", "text/html", "text/html"},    {"tab kept", "a\tb", "a\tb"},
      {"space and tilde", " ~", " ~"},        {"newline dropped", "a\nb", ""},
      {"carriage return dropped", "a\r", ""}, {"delete dropped", "a\x7f", ""},
      {"utf-8 dropped", "caf\xc3\xa9", ""},   {"nul dropped", std::string("a\0b", 3), ""},
      {"empty stays empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchemeAnswer answer;
    // A good header goes first to show that a bad value does not disturb its neighbour.
    answer.add_header("X-Before", "ok");
    answer.add_header("X-Value", row.value);
    WireHeaders wire = wire_headers(answer);
    // The header is kept in its place even when its value is emptied.
    ASSERT_EQ(wire.headers.size(), 2u);
    EXPECT_EQ(wire.headers[0], (std::pair<std::string, std::string>{"x-before", "ok"}));
    EXPECT_EQ(wire.headers[1].first, "x-value");
    EXPECT_EQ(wire.headers[1].second, row.wire);
  }
}

// An unsuitable content type is reported as absent, not as an empty text.
TEST(SchemeAnswerTest, ContentTypeIsPassedOnlyWhenVisibleAscii) {
  struct Row {
    const char* name;
    std::optional<std::string> type;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"none", std::nullopt, std::nullopt},
      {"ordinary", "text/html", "text/html"},
      {"with parameter", "text/plain; charset=utf-8", "text/plain; charset=utf-8"},
      {"control byte", "text/html\n", std::nullopt},
      {"non-ascii", "text/\xc3\xa9", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchemeAnswer answer;
    // The header is added only if the row has one, so a missing type is tested apart from a
    // refused one.
    if (row.type) answer.add_header("Content-Type", *row.type);
    EXPECT_EQ(wire_headers(answer).content_type, row.expected);
  }
}

TEST(SchemeAnswerTest, RequestValidity) {
  struct Row {
    const char* name;
    std::string method;
    std::string uri;
    HeaderList headers;
    bool valid;
  };
  // Each invalid row breaks one rule: the method and the header names must be non-empty tokens,
  // the URI must be absolute, and a header value may hold non-ASCII bytes but no newline.
  const Row rows[] = {
      {"get", "GET", "kiln://localhost/", {{"Accept", "*/*"}}, true},
      {"post with body headers",
       "POST",
       "ipc://localhost/cmd",
       {{"Content-Type", "application/json"}},
       true},
      {"non-ascii header value", "GET", "kiln://localhost/", {{"X", "caf\xc3\xa9"}}, true},
      {"empty method", "", "kiln://localhost/", {}, false},
      {"method with space", "GE T", "kiln://localhost/", {}, false},
      {"relative uri", "GET", "/index.html", {}, false},
      {"header name with colon", "GET", "kiln://localhost/", {{"X:Y", "1"}}, false},
      {"empty header name", "GET", "kiln://localhost/", {{"", "1"}}, false},
      {"header value with newline", "GET", "kiln://localhost/", {{"X", "a\nb"}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_valid_http_request(row.method, row.uri, row.headers), row.valid);
  }
}

}  // namespace
}  // namespace qm::app
