#include "app/local_content.h"

#include <gtest/gtest.h>

#include "tests/unit/asset_test_support.h"

namespace qm::app {
namespace {

using namespace std::string_literals;

const std::string kPage = "<!DOCTYPE html><html><head><title>Quillmere</title></head></html>";
constexpr std::string_view kOrigin = "kiln://localhost";

TEST(LocalContentTest, RequestPathResolution) {
  struct Row {
    const char* raw;
    std::string expected;
  };
  // One slash is removed at each end, so "/docs//" becomes "docs/" and "//twice" becomes "/twice";
  // an empty result means index.html. Decoding comes after the trimming: "/%2F" gives "/", while
  // the other order would strip that slash too and give index.html. A lone % stays as it is.
  const Row rows[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/docs/", "docs"},
      {"/docs//", "docs/"},
      {"//twice", "/twice"},
      {"/%69ndex.html", "index.html"},
      {"/a%20b", "a b"},
      {"/%2F", "/"},
      {"/caf%C3%A9", "caf\xc3\xa9"},
      {"/bad%FFbyte",
       "bad\xef\xbf\xbd"
       "byte"},
      {"/100%", "100%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(resolve_request_path(row.raw), row.expected);
  }
}

TEST(LocalContentTest, CandidateOrder) {
  // The exact name comes first, then .html, then an index page in that folder. The root page comes
  // last, so an unknown path still gets the start page.
  EXPECT_EQ(lookup_candidates(resolve_request_path("/docs/")),
            (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));
  // A path that already starts with "/" is not given a second one.
  EXPECT_EQ(
      lookup_candidates("/twice"),
      (std::vector<std::string>{"/twice", "/twice.html", "/twice/index.html", "/index.html"}));
}

TEST(LocalContentTest, AnswersForTheLoadingPageTable) {
  AssetTable table = testing::make_table({{"/index.html", kPage}});
  // Query and fragment are cut whichever comes first, so a question mark inside a fragment does no
  // harm. The host plays no part in the lookup: "otherhost" gets the page through the fallback to
  // /index.html.
  const char* uris[] = {
      "kiln://localhost",
      "kiln://localhost/",
      "kiln://localhost/index.html",
      "kiln://localhost/index.html?x=1#top",
      "kiln://localhost/index.html#top?x=1",
      "kiln://localhost/app.js",  // falls back; sniffing sees the page first
      "kiln://localhost/%69ndex.html",
      "kiln://otherhost/anything",
      "kiln://localhost.evil/index.html",
  };
  for (const char* uri : uris) {
    SCOPED_TRACE(uri);
    SchemeAnswer answer = answer_local_content(uri, kOrigin, table);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kPage);
    ASSERT_NE(answer.header("content-type"), nullptr);
    EXPECT_EQ(*answer.header("content-type"), "text/html");
    ASSERT_NE(answer.header("access-control-allow-origin"), nullptr);
    // The header carries the origin passed in by the caller, not one taken from the requested
    // address.
    EXPECT_EQ(*answer.header("access-control-allow-origin"), kOrigin);
  }
}

TEST(LocalContentTest, LookupOrderAndMimeFromTheRequestedPath) {
  // Holds both /docs.html and /docs/index.html to show that the first wins, and the same damaged
  // bytes as .html and .bin to show that only the HTML is changed.
  AssetTable table = testing::make_table({
      {"/index.html", kPage},
      {"/docs.html", "<p>docs page</p>"},
      {"/docs/index.html", "<p>docs index</p>"},
      {"/guide/index.html", "<p>guide</p>"},
      {"/picture.svg", "<?xml version=\"1.0\"?><svg/>"},
      {"/data.bin", "\x01\x02\x03"},
      {"/readme", "plain words"},
      {"/broken.html", "ok \xff\xfe end"},
      {"/broken.bin", "ok \xff\xfe end"},
  });
  struct Row {
    const char* uri;
    std::string body;
    std::string type;
  };
  // The path's extension decides for the SVG, although its content begins like XML. A path without
  // an extension gives text/html, even for plain words. In the broken page, FF and FE are each
  // replaced by their own U+FFFD.
  const Row rows[] = {
      {"kiln://localhost/docs/", "<p>docs page</p>", "text/html"},
      {"kiln://localhost/guide", "<p>guide</p>", "text/html"},
      {"kiln://localhost/picture.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"kiln://localhost/data.bin", "\x01\x02\x03", "application/octet-stream"},
      {"kiln://localhost/readme", "plain words", "text/html"},
      // HTML is repaired to valid UTF-8; other content is served as stored.
      {"kiln://localhost/broken.html", "ok \xef\xbf\xbd\xef\xbf\xbd end", "text/html"},
      {"kiln://localhost/broken", "ok \xef\xbf\xbd\xef\xbf\xbd end", "text/html"},
      {"kiln://localhost/broken.bin", "ok \xff\xfe end", "application/octet-stream"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uri);
    SchemeAnswer answer = answer_local_content(row.uri, kOrigin, table);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, row.body);
    ASSERT_NE(answer.header("content-type"), nullptr);
    EXPECT_EQ(*answer.header("content-type"), row.type);
  }
}

TEST(LocalContentTest, MissingAssetAnswers500) {
  AssetTable::Entries entries;
  entries.emplace("/other.html", testing::brotli_encode("x"));
  entries.emplace("/index.html", "damaged");  // does not decompress: absent
  // With /index.html unusable the last fallback is gone too, so every lookup below ends in an
  // error.
  AssetTable table(std::move(entries));
  struct Row {
    const char* uri;
    std::string body;
  };
  // The message names the resolved path: "/a%20b?q" loses its slash and query and is decoded to "a
  // b", and "/" is reported as index.html.
  const Row rows[] = {
      {"kiln://localhost/missing", "asset not found: missing"},
      {"kiln://localhost/", "asset not found: index.html"},
      {"kiln://localhost/a%20b?q", "asset not found: a b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uri);
    SchemeAnswer answer = answer_local_content(row.uri, "kiln://localhost", table);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, row.body);
    EXPECT_EQ(answer.headers, (HeaderList{{"content-type", "text/plain"},
                                          {"access-control-allow-origin", "kiln://localhost"}}));
  }
}

TEST(LocalContentTest, WindowOriginAndFirstAddress) {
  struct OriginRow {
    const char* address;
    std::string origin;
  };
  // The origin keeps the scheme, host and any port given, and drops path and query. Text that is
  // no URL gives an empty string, not an error.
  const OriginRow origins[] = {
      {"kiln://localhost", "kiln://localhost"},
      {"kiln://localhost/index.html", "kiln://localhost"},
      {"http://127.0.0.1:8080/x?y", "http://127.0.0.1:8080"},
      {"https://example.com/", "https://example.com"},
      {"not a url", ""},
  };
  for (const OriginRow& row : origins) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(window_origin(row.address), row.origin);
  }
  // index.html is the start page, so it adds no path to the address. Other app paths are appended
  // after a slash, and an external address is used unchanged.
  EXPECT_EQ(first_address({WindowUrl::Kind::App, "index.html"}), "kiln://localhost");
  EXPECT_EQ(first_address({WindowUrl::Kind::App, "docs/start.html"}),
            "kiln://localhost/docs/start.html");
  EXPECT_EQ(first_address({WindowUrl::Kind::External, "https://example.com/"}),
            "https://example.com/");
}

}  // namespace
}  // namespace qm::app
