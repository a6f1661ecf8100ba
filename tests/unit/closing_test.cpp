/*
 * Checks the two decisions made when a window closes: whether to ask the page first, and how long
 * the program waits for the closed pages' processes afterwards. Both are plain functions of their
 * arguments, so tables of rows cover them without a window or a real clock. A last part sorts
 * process names into those that run pages and those that do not.
 */
#include "app/closing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace qm::app {
namespace {

TEST(CloseStep, AsksARunningPageOnceAndNeverLetsItHoldTheClose) {
  struct Row {
    const char* name;
    CloseState state;
    CloseStep step;
  } rows[] = {
      {"a running page is asked", {true, false}, CloseStep::kAskPage},
      {"a second request while it is asked closes", {true, true}, CloseStep::kCloseNow},
      {"a page whose process ended or hangs cannot answer", {false, false}, CloseStep::kCloseNow},
      {"nor can it when asked already", {false, true}, CloseStep::kCloseNow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(close_step(row.state), row.step);
  }
}

// The program runs on after its last window until the closed pages'
// processes have ended and the network process had a moment for their
// beacons, never longer than the bound.
TEST(PageHideWait, EndsOnceThePagesProcessesAreGoneAndAlwaysAtTheBound) {
  using std::chrono::milliseconds;
  struct Row {
    const char* name;
    milliseconds elapsed;
    int running;
    // A length of time, not a moment: with the tail itself here the wait is over, whatever the
    // elapsed time of 500 ms. Empty while a process still runs.
    std::optional<milliseconds> none_since;
    bool over;
  } rows[] = {
      {"a page's process still runs its handlers", milliseconds(100), 1, std::nullopt, false},
      {"all gone, the beacons still leaving", milliseconds(400), 0, milliseconds(100), false},
      {"all gone long enough", milliseconds(500), 0, kBeaconTail, true},
      {"a hung page does not keep the program", kPageHideWait, 1, std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(page_hide_wait_over(row.elapsed, row.running, row.none_since), row.over);
  }
  // Linux keeps only 15 characters of a process name, so the names are matched in their cut form.
  EXPECT_TRUE(runs_pages("WebKitWebProces"));
  EXPECT_TRUE(runs_pages("bwrap"));
  EXPECT_FALSE(runs_pages("WebKitNetworkPr"));
  EXPECT_FALSE(runs_pages("quillmere"));
}

}  // namespace
}  // namespace qm::app
