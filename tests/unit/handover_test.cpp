/*
 * Tests the move from the local loading page to the hosted address: the script that replaces the
 * page, the committed addresses at which it is due, and the rule for loads of local pages.
 * OwnLocalLoads keeps marks for loads the program starts itself. mark() has to come before the
 * load, judge() uses up one matching mark, and forget() drops what is left. The verdict of judge()
 * is the kind of value local_load_allowed() takes, together with the automation flag.
 */
#include "app/handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::app {
namespace {

TEST(HandoverScriptTest, AddressBecomesOneStringLiteral) {
  struct Row {
    const char* name;
    std::string url;
    std::string script;
  };
  // The address must stay inside one double-quoted literal. A single quote or bracket cannot end
  // it and is left alone, while a double quote and a backslash each gain a backslash. The line
  // break becomes \n, and non-ASCII bytes pass through unchanged.
  const Row rows[] = {
      {"plain", "https://app.quillmere.com/",
       "window.location.replace(\"https://app.quillmere.com/\");"},
      {"loopback with port", "http://127.0.0.1:47911/",
       "window.location.replace(\"http://127.0.0.1:47911/\");"},
      {"single quote", "https://a.test/?q=');alert(1);('",
       "window.location.replace(\"https://a.test/?q=');alert(1);('\");"},
      {"double quote and backslash", "https://a.test/\"\\",
       "window.location.replace(\"https://a.test/\\\"\\\\\");"},
      {"line break", "https://a.test/\n", "window.location.replace(\"https://a.test/\\n\");"},
      {"non-ASCII", "https://caf\xc3\xa9.test/",
       "window.location.replace(\"https://caf\xc3\xa9.test/\");"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<std::string> script = handover_script(row.url);
    ASSERT_TRUE(script.ok()) << script.error().message;
    EXPECT_EQ(script.value(), row.script);
  }
}

TEST(HandoverScriptTest, AddressThatIsNotUtf8IsAnError) {
  // The byte FF cannot occur in UTF-8, so no script is built and a fixed message comes back.
  Result<std::string> script = handover_script("https://a.test/\xff");
  ASSERT_FALSE(script.ok());
  EXPECT_EQ(script.error().message, "the hosted application address is not valid UTF-8");
}

TEST(HandoverAtCommitTest, EveryCommitOfTheLoadingPageHandsOver) {
  struct Row {
    const char* name;
    const char* committed;
    bool hands_over;
  };
  const Row rows[] = {
      {"bare base", "kiln://localhost", true},
      {"base with slash", "kiln://localhost/", true},
      {"index by name", "kiln://localhost/index.html", true},
      {"with query and fragment", "kiln://localhost/?reload=1#top", true},
      {"another local page", "kiln://localhost/error.html", false},
      {"another host of the scheme", "kiln://localhost.test/", false},
      {"host with port", "kiln://localhost:80/", false},
      {"the hosted page", "https://app.quillmere.com/", false},
      {"blank", "about:blank", false},
      {"empty", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hands_over_at_commit(row.committed, "kiln://localhost"), row.hands_over);
  }
  // When the base names a page itself, only that page counts, and the bare slash no longer stands
  // for it.
  EXPECT_TRUE(hands_over_at_commit("kiln://localhost/start.html", "kiln://localhost/start.html"));
  EXPECT_FALSE(hands_over_at_commit("kiln://localhost/", "kiln://localhost/start.html"));
}

TEST(OwnLocalLoadsTest, OnlyLoadsTheProgramMarkedGoAhead) {
  struct Row {
    const char* name;
    std::vector<std::string> marks;
    std::string address;
    LocalLoad load;
    std::size_t marks_left;
  };
  const Row rows[] = {
      {"a page's navigation, nothing marked", {}, "kiln://localhost/", LocalLoad::kForeign, 0},
      {"upper-case scheme, nothing marked", {}, "KILN://localhost/", LocalLoad::kForeign, 0},
      {"another host of the scheme", {"kiln://localhost"}, "kiln://evil/", LocalLoad::kForeign, 1},
      {"another page than the marked one",
       {"kiln://localhost"},
       "kiln://localhost/error.html",
       LocalLoad::kForeign,
       1},
      {"the program's load", {"kiln://localhost"}, "kiln://localhost/", LocalLoad::kOwn, 0},
      {"one of two marks used",
       {"kiln://localhost", "kiln://localhost/"},
       "kiln://localhost",
       LocalLoad::kOwn,
       1},
      {"web address, no mark needed", {}, "https://app.quillmere.com/", LocalLoad::kWeb, 0},
      {"web address leaves the marks",
       {"kiln://localhost"},
       "http://127.0.0.1/",
       LocalLoad::kWeb,
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OwnLocalLoads loads;
    for (const std::string& mark : row.marks) loads.mark(mark);
    // Must run before marked() is read, because judging is what removes the mark.
    EXPECT_EQ(loads.judge(row.address), row.load);
    EXPECT_EQ(loads.marked(), row.marks_left);
  }
}

TEST(OwnLocalLoadsTest, AMarkIsUsedOnceAndForgottenAtAWebCommit) {
  OwnLocalLoads loads;
  // Marking a web address stores nothing, so callers can mark any address they are about to load.
  loads.mark("https://app.quillmere.com/");
  EXPECT_EQ(loads.marked(), 0u) << "web addresses need no mark";
  loads.mark("kiln://localhost");
  EXPECT_EQ(loads.judge("kiln://localhost/"), LocalLoad::kOwn);
  EXPECT_EQ(loads.judge("kiln://localhost/"), LocalLoad::kForeign)
      << "a page may not ride on the program's mark";
  loads.mark("kiln://localhost");
  // Clears a mark that no load has used, so a later navigation to the same page is judged foreign.
  loads.forget();
  EXPECT_EQ(loads.judge("kiln://localhost/"), LocalLoad::kForeign);
}

TEST(LocalLoadAllowedTest, OnlyForeignLocalLoadsAreRefusedAndOnlyWithoutAutomation) {
  struct Row {
    const char* name;
    LocalLoad load;
    bool automation;
    bool allowed;
  };
  // A single combination is refused: a foreign load without automation. With automation the same
  // load goes through.
  const Row rows[] = {
      {"web", LocalLoad::kWeb, false, true},
      {"own", LocalLoad::kOwn, false, true},
      {"foreign", LocalLoad::kForeign, false, false},
      {"foreign under automation", LocalLoad::kForeign, true, true},
      {"own under automation", LocalLoad::kOwn, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(local_load_allowed(row.load, row.automation), row.allowed);
  }
}

}  // namespace
}  // namespace qm::app
