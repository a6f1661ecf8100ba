/*
 * Checks what a notice says while a download runs, when it may be shown or updated, and the table
 * that holds each running download's cancel action. Byte counts become progress words, and the
 * clock compares these words and the time with its last send to decide whether another is due. The
 * table hands out an id for each action; finding one leaves it in place, taking one removes it.
 */
#include "app/download_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qm::app {
namespace {

using std::chrono_literals::operator""ms;

TEST(DownloadProgressTest, ProgressWordsAndRunningNotice) {
  struct Row {
    const char* name;
    std::uint64_t received;
    // Zero means the length is unknown. A percentage is given only when the length is known and
    // not exceeded: 54 of 120 million gives 45%, while 3 million of a stated 1 million falls back
    // to the amount so far.
    std::uint64_t length;
    const char* expected;
  };
  // GLib's sizes keep the number and its unit together with a no-break
  // space.
  const Row rows[] = {
      {"length unknown", 12'300'000, 0, "12.3\u00a0MB so far"},
      {"nothing yet, length unknown", 0, 0, "0 bytes so far"},
      {"a share of a known length", 54'000'000, 120'000'000, "45% of 120.0\u00a0MB"},
      {"rounded down, never 100% early", 119'999'999, 120'000'000, "99% of 120.0\u00a0MB"},
      {"all of it", 120'000'000, 120'000'000, "100% of 120.0\u00a0MB"},
      // A server that says one length and sends more: the length was wrong.
      {"more than the length said", 3'000'000, 1'000'000, "3.0\u00a0MB so far"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(download_progress_words(row.received, row.length), row.expected);
  }
  EXPECT_EQ(running_notice("<a> & b.iso", "3% of 1.0 GB", BodyForm::kMarkup),
            (NoticeText{"Download running", "Saving &lt;a&gt; &amp; b.iso: 3% of 1.0 GB"}));
  EXPECT_EQ(running_notice("a.iso", "1 byte so far", BodyForm::kPlain),
            (NoticeText{"Download running", "Saving a.iso: 1 byte so far"}));
}

TEST(DownloadProgressTest, RunningNoticeComesAfterThreeSecondsThenAtMostOnceASecond) {
  struct Step {
    Millis now;
    const char* progress;
    bool sent;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"a quick download shows none",
       {{1000ms, "1 MB so far", false}, {2999ms, "2 MB so far", false}}},
      {"shown at three seconds, even with nothing received", {{3000ms, "0 bytes so far", true}}},
      {"updated once a second while it changes",
       {{3000ms, "1 MB so far", true},
        {3500ms, "2 MB so far", false},
        {4000ms, "3 MB so far", true},
        {4999ms, "4 MB so far", false},
        {5000ms, "5 MB so far", true}}},
      {"a stalled download is not sent again",
       {{3000ms, "1 MB so far", true},
        {4000ms, "1 MB so far", false},
        {9000ms, "1 MB so far", false},
        {10000ms, "2 MB so far", true}}},
      // Ticks can come late: the first notice goes whenever the first tick
      // after three seconds comes.
      {"a late tick", {{7000ms, "9 MB so far", true}, {7100ms, "10 MB so far", false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One clock serves the whole row, since each answer depends on what was sent before.
    RunningNoticeClock clock(Millis{0});
    bool shown = false;
    for (const Step& step : row.steps) {
      // Asking also records the send when the answer is yes. A refused step leaves the last send
      // as it was: after 3000 ms sent and 3500 ms refused, 4000 ms is due because a full second
      // has passed since 3000.
      EXPECT_EQ(clock.due(step.now, step.progress), step.sent) << step.now.count() << " ms";
      shown = shown || step.sent;
      // Stays true once a notice has gone out, even when later steps send nothing.
      EXPECT_EQ(clock.shown(), shown);
    }
  }
  // The clock counts from the download's start, not from zero.
  RunningNoticeClock late(10000ms);
  // 12000 ms is only two seconds after the start at 10000 ms; 13000 ms is exactly three, which is
  // enough.
  EXPECT_FALSE(late.due(12000ms, "x"));
  EXPECT_TRUE(late.due(13000ms, "x"));
}

TEST(DownloadProgressTest, RunningTableKeepsEachDownloadUntilItGoes) {
  // Unbounded: a running download's Cancel must work however many run.
  RunningDownloads table(std::numeric_limits<std::size_t>::max());
  int cancelled = 0;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 100; ++i) ids.push_back(table.add([&cancelled] { ++cancelled; }));
  // An assertion that ends the test here, because the lines below call through the pointer and
  // null would crash them.
  ASSERT_NE(table.find(ids.front()), nullptr) << "the first is not pushed out";
  (*table.find(ids.front()))();
  (*table.find(ids.front()))();
  EXPECT_EQ(cancelled, 2) << "finding leaves it in the table";
  // Taking removes the entry without running its action, so 99 of the 100 remain.
  EXPECT_TRUE(table.take(ids.front()).has_value());
  EXPECT_EQ(table.find(ids.front()), nullptr) << "gone with its download";
  EXPECT_EQ(table.size(), 99u);
}

}  // namespace
}  // namespace qm::app
