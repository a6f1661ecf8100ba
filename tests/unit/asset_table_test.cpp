/*
 * Checks the table of compressed assets in two ways. A table built here from Brotli data shows how
 * lookup and decoding behave, including on damaged entries; the table embedded in the program is
 * then checked for the page it holds and for keys it must lack.
 */
#include "app/asset_table.h"

#include <gtest/gtest.h>

#include "tests/unit/asset_test_support.h"

namespace qm::app {
namespace {

TEST(AssetTableTest, LookupIsByExactKeyAndDecodesEachTime) {
  AssetTable::Entries entries;
  std::string big(100000, 'x');  // needs several output buffers
  entries.emplace("/index.html", testing::brotli_encode("<p>hi</p>"));
  entries.emplace("/big.txt", testing::brotli_encode(big));
  entries.emplace("/empty", testing::brotli_encode(""));
  std::string compressed = testing::brotli_encode("some longer text to truncate");
  // Cutting two bytes off the end leaves a stream that starts well but never finishes. The lookup
  // must then give nothing, not the part decoded so far.
  entries.emplace("/truncated", compressed.substr(0, compressed.size() - 2));
  entries.emplace("/garbage", "not brotli at all");
  AssetTable table(std::move(entries));

  struct Row {
    const char* key;
    // An empty string and nullopt are different answers: "/empty" is found and has no content,
    // while a missing or undecodable entry gives nullopt.
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"/index.html", "<p>hi</p>"},
      {"/big.txt", big},
      {"/empty", ""},
      {"index.html", std::nullopt},
      {"/INDEX.HTML", std::nullopt},
      {"/truncated", std::nullopt},
      {"/garbage", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(table.get(row.key), row.expected);
  }
  EXPECT_EQ(table.get("/index.html"), "<p>hi</p>");  // again, from the stored form
}

TEST(AssetTableTest, EmbeddedLoadingPage) {
  std::optional<std::string> page = AssetTable::embedded().get("/index.html");
  // Stops the test here on a missing page, since the lines below dereference it.
  ASSERT_TRUE(page.has_value());
  // The exact decoded size, so an edit to the embedded page that changes its length has to change
  // this number too.
  EXPECT_EQ(page->size(), 1120u);
  EXPECT_TRUE(page->starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page->find("<title>Quillmere</title>"), std::string::npos);
  EXPECT_NE(page->find("<p>Loading Quillmere...</p>"), std::string::npos);
}

// The local scheme serves the table; the error page template is the
// program's own and must not be one of its pages.
TEST(AssetTableTest, EmbeddedTableHoldsOnlyTheLoadingPage) {
  const AssetTable table = AssetTable::embedded();
  for (const char* key : {"/error.html", "/error", "error.html"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(table.get(key).has_value());
  }
}

}  // namespace
}  // namespace qm::app
