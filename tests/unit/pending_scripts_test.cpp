#include "app/pending_scripts.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

// Records every script the page would run and answers each with its text,
// so a callback that is reached shows up in `results`.
struct FakePage {
  std::vector<std::string> ran;
  std::vector<std::string> results;
  PendingScripts::Run runner() {
    return [this](const std::string& script, PendingScripts::ResultCallback on_result) {
      ran.push_back(script);
      if (on_result) on_result("result of " + script);
    };
  }
};

TEST(PendingScriptsTest, HeldScriptsRunInOrderAtTheFirstCommitOnly) {
  FakePage page;
  PendingScripts pending(page.runner());
  pending.evaluate("first");
  pending.evaluate("second", [&](std::string r) { page.results.push_back(r); });
  EXPECT_TRUE(page.ran.empty());

  pending.commit();
  EXPECT_EQ(page.ran, (std::vector<std::string>{"first", "second"}));
  // The callback given with a held script is never called.
  EXPECT_TRUE(page.results.empty());

  // Later commits (the hosted application's load) run nothing again.
  pending.commit();
  EXPECT_EQ(page.ran.size(), 2u);
  EXPECT_FALSE(pending.holding());
}

TEST(PendingScriptsTest, ScriptAfterCommitRunsAtOnceWithItsCallback) {
  FakePage page;
  PendingScripts pending(page.runner());
  EXPECT_TRUE(pending.holding());
  pending.commit();
  pending.evaluate("later", [&](std::string r) { page.results.push_back(r); });
  EXPECT_EQ(page.ran, (std::vector<std::string>{"later"}));
  EXPECT_EQ(page.results, (std::vector<std::string>{"result of later"}));
}

}  // namespace
}  // namespace qm::app
