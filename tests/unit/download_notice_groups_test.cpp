/*
 * Checks how downloads that end close together are merged into one notice, what that notice says,
 * and how often it may be sent again. Times are passed in as plain milliseconds, so no test waits.
 * One group object takes each ended download in turn and starts over by itself when the pause
 * since the last one is too long; the wording functions then read its count, its first and last
 * entry and its details.
 */
#include "app/download_notice_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::app {
namespace {

using std::chrono_literals::operator""ms;

TEST(DownloadNoticeGroupsTest, DownloadsEndingCloseTogetherShareAGroup) {
  struct Row {
    const char* name;
    std::vector<Millis> ended;
    // The group number after each download.
    std::vector<std::uint64_t> groups;
    // Counts only the group still open at the end: after 0, 500, 5000 and 5100 ms it is 2, not 4,
    // because the pause of 4500 ms began a new group.
    std::size_t count;  // the last group's size
  };
  const Row rows[] = {
      {"one alone", {0ms}, {1}, 1},
      {"three within a second", {0ms, 200ms, 900ms}, {1, 1, 1}, 3},
      {"just inside the window", {0ms, 2999ms}, {1, 1}, 2},
      {"the window closed", {0ms, 3000ms}, {1, 2}, 1},
      // The window runs from the last download: a stream every two seconds
      // stays one notice, however long it lasts.
      {"a steady stream", {0ms, 2000ms, 4000ms, 6000ms, 8000ms}, {1, 1, 1, 1, 1}, 5},
      {"a pause, then more", {0ms, 500ms, 5000ms, 5100ms}, {1, 1, 2, 2}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NoticeGroup group;
    for (std::size_t i = 0; i < row.ended.size(); ++i) {
      // The return value says whether this download opened a group. The very first one does too,
      // which is why the check below treats index 0 apart.
      const bool fresh = group.add(row.ended[i], {std::to_string(i) + ".bin", "~/Downloads"});
      EXPECT_EQ(group.number(), row.groups[i]) << "download " << i;
      EXPECT_EQ(fresh, i == 0 || row.groups[i] != row.groups[i - 1]) << "download " << i;
    }
    EXPECT_EQ(group.count(), row.count);
    EXPECT_EQ(group.last().name, std::to_string(row.ended.size() - 1) + ".bin");
  }
}

// A group of downloads that ended together, as `add` leaves it.
NoticeGroup group_of(const std::vector<EndedDownload>& downloads) {
  // Every download gets the same time, so no pause can split them and the group holds the whole
  // list.
  NoticeGroup group;
  for (const EndedDownload& download : downloads) group.add(Millis{0}, download);
  return group;
}

TEST(DownloadNoticeGroupsTest, GroupWordsSayHowManyAndWhere) {
  struct Row {
    const char* name;
    NoticeText text;
    NoticeText expected;
  };
  // The second field of a download is its folder in a saved group and its reason in a failed one.
  // A group of one takes the wording of a single notice. Larger groups name the folder or reason
  // only once when all share it; otherwise a saved group gives the number of folders and the last,
  // and a failed group names its first file with its reason.
  const Row rows[] = {
      {"one saved reads as before",
       saved_group_notice(group_of({{"a.pdf", "~/Downloads"}}), BodyForm::kPlain),
       {"Download saved", "Saved a.pdf in ~/Downloads"}},
      {"several saved in one folder",
       saved_group_notice(
           group_of({{"a", "~/Downloads"}, {"b", "~/Downloads"}, {"c", "~/Downloads"}}),
           BodyForm::kPlain),
       {"Downloads saved", "Saved 3 files in ~/Downloads"}},
      {"the folder changed between them",
       saved_group_notice(group_of({{"a", "~/Downloads"}, {"b", "~/Other"}}), BodyForm::kPlain),
       {"Downloads saved", "Saved 2 files in 2 folders, the last in ~/Other"}},
      {"a markup reader gets the folder escaped",
       saved_group_notice(group_of({{"a", "~/<b>&"}, {"b", "~/<b>&"}}), BodyForm::kMarkup),
       {"Downloads saved", "Saved 2 files in ~/&lt;b&gt;&amp;"}},
      {"one failed reads as before",
       failed_group_notice(group_of({{"a.bin", "the connection broke off"}}), BodyForm::kPlain),
       {"Download failed", "Could not save a.bin: the connection broke off."}},
      {"several failed for one reason",
       failed_group_notice(group_of({{"a", "the disk is full"}, {"b", "the disk is full"}}),
                           BodyForm::kPlain),
       {"Downloads failed", "Could not save 2 files: the disk is full."}},
      {"several failed for different reasons: the first is named",
       failed_group_notice(group_of({{"<a>", "x & y"}, {"b", "broke off"}, {"c", "broke off"}}),
                           BodyForm::kMarkup),
       {"Downloads failed", "Could not save 3 files. The first, &lt;a&gt;: x &amp; y."}},
      {"several failed with no reason given",
       failed_group_notice(group_of({{"a", ""}, {"b", ""}}), BodyForm::kPlain),
       {"Downloads failed", "Could not save 2 files."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text.title, row.expected.title);
    EXPECT_EQ(row.text.body, row.expected.body);
  }
}

TEST(DownloadNoticeGroupsTest, AGroupForgetsTheOneBeforeAndBoundsItsFolders) {
  NoticeGroup group;
  group.add(0ms, {"old", "reason one"});
  group.add(10ms, {"older", "reason two"});
  // 4990 ms after the last one, so past the window: the two older entries and their reasons must
  // go.
  group.add(5000ms, {"new", "reason three"});
  EXPECT_EQ(group.count(), 1u);
  EXPECT_EQ(group.first().name, "new");
  EXPECT_EQ(group.details(), 1u) << "the last group's reasons are not carried over";

  // One millisecond later, so all 100 join the open group. Their reasons differ from each other
  // and from "reason three", which would make 101 details without a bound.
  for (int i = 0; i < 100; ++i) group.add(5001ms, {"f", "reason " + std::to_string(i)});
  EXPECT_EQ(group.count(), 101u);
  // Only the stored details are capped. The count goes on to 101, so the notice can still give the
  // true number of files.
  EXPECT_EQ(group.details(), NoticeGroup::kMaxDetails);
}

TEST(DownloadNoticeGroupsTest, ANotificationIsSentAgainAtMostOnceASecond) {
  EXPECT_EQ(resend_wait(std::nullopt, 5000ms), 0ms) << "never sent: at once";
  // The wait is what remains of one second since the last send: at 5300 ms, 300 have passed and
  // 700 remain. It stops at zero rather than going negative, as at 9000 ms.
  EXPECT_EQ(resend_wait(5000ms, 5000ms), 1000ms);
  EXPECT_EQ(resend_wait(5000ms, 5300ms), 700ms);
  EXPECT_EQ(resend_wait(5000ms, 6000ms), 0ms);
  EXPECT_EQ(resend_wait(5000ms, 9000ms), 0ms);
}

}  // namespace
}  // namespace qm::app
