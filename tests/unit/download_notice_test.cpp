/*
 * Checks the parts a single download notice is made of: which desktop service receives it, whether
 * its body is markup, its wording, and the table that ties a finished download to the id in its
 * notice. The wording tests follow text from the page or the system through cleaning, cutting and
 * escaping into a title and body. The table tests rely on add giving an id and take handing back
 * the path once and removing it. Some supply their own ids to make the draws predictable.
 */
#include "app/download_notice.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/load_recovery.h"

namespace qm::app {
namespace {

TEST(DownloadNoticeTest, ServiceIsTheOneGlibWouldUseAndOnlyWhenItIsThere) {
  using S = NoticeService;
  struct Row {
    const char* name;
    // The service already chosen, or empty before the first send. Once set it decides alone: if
    // that service is gone the answer is none, even when the other one is present.
    std::optional<S> in_use;
    bool gtk;
    bool freedesktop;
    S service;
  };
  const Row rows[] = {
      {"nobody on the bus", std::nullopt, false, false, S::kNone},
      {"GTK service first", std::nullopt, true, true, S::kGtk},
      {"freedesktop server alone", std::nullopt, false, true, S::kFreedesktop},
      // GLib keeps the backend it chose at the first send.
      {"chose freedesktop, GTK came later", S::kFreedesktop, true, true, S::kFreedesktop},
      {"chose freedesktop, it went away", S::kFreedesktop, true, false, S::kNone},
      {"chose GTK, it went away", S::kGtk, false, true, S::kNone},
      {"chose GTK, still there", S::kGtk, true, false, S::kGtk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(notice_service(row.in_use, row.gtk, row.freedesktop), row.service);
  }
  const std::vector<std::string> markup = {"actions", "body", "body-markup"};
  // Markup needs both the freedesktop service and its "body-markup" capability. The same list
  // given with the GTK service still means plain text.
  EXPECT_EQ(body_form(NoticeService::kFreedesktop, markup), BodyForm::kMarkup);
  EXPECT_EQ(body_form(NoticeService::kFreedesktop, {"actions", "body"}), BodyForm::kPlain);
  EXPECT_EQ(body_form(NoticeService::kGtk, markup), BodyForm::kPlain);
}

TEST(DownloadNoticeTest, WordsKeepPageTextOutOfMarkupAndBounded) {
  struct Row {
    const char* name;
    NoticeText text;
    NoticeText expected;
  };
  // 104 characters. The notice keeps 79 and adds the ellipsis, 80 in all, so the ending ".txt" is
  // lost with the rest.
  const std::string long_name = std::string(100, 'n') + ".txt";
  const Row rows[] = {
      {"saved",
       saved_notice("report (2).pdf", "~/Downloads", BodyForm::kMarkup),
       {"Download saved", "Saved report (2).pdf in ~/Downloads"}},
      {"markup escaped for a markup reader",
       saved_notice("<b>bold</b> & co.txt", "~/a&b", BodyForm::kMarkup),
       {"Download saved", "Saved &lt;b&gt;bold&lt;/b&gt; &amp; co.txt in ~/a&amp;b"}},
      {"kept as it is for a plain reader",
       saved_notice("<b>x</b>&.txt", "/d", BodyForm::kPlain),
       {"Download saved", "Saved <b>x</b>&.txt in /d"}},
      {"failed with a reason",
       failed_notice("a.bin", "the connection broke off", BodyForm::kPlain),
       {"Download failed", "Could not save a.bin: the connection broke off."}},
      {"failed reason escaped",
       failed_notice("<i>.bin", "x <y>", BodyForm::kMarkup),
       {"Download failed", "Could not save &lt;i&gt;.bin: x &lt;y&gt;."}},
      {"failed without a reason",
       failed_notice("a.bin", "", BodyForm::kPlain),
       {"Download failed", "Could not save a.bin."}},
      {"a long name is cut",
       saved_notice(long_name, "/d", BodyForm::kPlain),
       {"Download saved", "Saved " + std::string(79, 'n') + "\u2026 in /d"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text.title, row.expected.title);
    EXPECT_EQ(row.text.body, row.expected.body);
  }
}

TEST(DownloadNoticeTest, NoticeTextIsOneValidBoundedLine) {
  struct Row {
    const char* name;
    std::string text;
    // Counts characters and includes the ellipsis: "abcd" with a maximum of 3 keeps two letters.
    // With 0 there is no room even for the ellipsis, and the result is empty.
    std::size_t max;
    std::string expected;
  };
  const Row rows[] = {
      {"fits", "abc", 3, "abc"},
      {"cut with an ellipsis", "abcd", 3, "ab\u2026"},
      {"counts characters, not bytes", "\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"},
      {"line breaks and controls become spaces",
       "a\nb\tc\x1b"
       "d\u2028e",
       20, "a b c d e"},
      {"invalid UTF-8 is replaced",
       "a\xff"
       "b",
       10, "a\ufffdb"},
      {"nothing fits", "abc", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(notice_text(row.text, row.max), row.expected);
  }
}

TEST(DownloadNoticeTest, FolderAndReasonInPlainWords) {
  EXPECT_EQ(folder_for_people("/home/u/Downloads", "/home/u"), "~/Downloads");
  // A slash at the end of the home directory makes no difference. The next two rows guard the
  // prefix match: "/home/u" must not match inside "/home/user2", and a home of "/" shortens
  // nothing.
  EXPECT_EQ(folder_for_people("/home/u", "/home/u/"), "~");
  EXPECT_EQ(folder_for_people("/home/user2/Downloads", "/home/u"), "/home/user2/Downloads");
  EXPECT_EQ(folder_for_people("/srv/d", "/"), "/srv/d");

  // For a known domain and code the message, here "x", is ignored in favour of fixed words. This
  // also keeps a path in a GIO message, as in the "/x/y" case below, out of the notice.
  EXPECT_EQ(download_failure_reason(kWebKitDownloadErrorDomain, kDownloadErrorNetwork, "x"),
            "the connection to the server broke off");
  EXPECT_EQ(download_failure_reason(kWebKitDownloadErrorDomain, kDownloadErrorDestination, "x"),
            "the file could not be written in the download folder");
  // GIO's errors in the words of the folder's own.
  EXPECT_EQ(download_failure_reason("g-io-error-quark", kGioNoSpace, "No space left on device."),
            "the disk is full");
  EXPECT_EQ(download_failure_reason("g-io-error-quark", kGioNotDirectory, "/x/y: Not a directory"),
            "the download folder is a file, not a folder");
  // Anything else in its own words.
  EXPECT_EQ(download_failure_reason("g-io-error-quark", 0, "Operation was cancelled."),
            "Operation was cancelled");
  EXPECT_EQ(download_failure_reason("g-io-error-quark", 0, ""), "something went wrong");
}

// Ids from a list, as a random source might give them: 0 and a repeat of
// an id the table holds are drawn again.
FinishedDownloads::IdSource ids_from(std::vector<std::uint32_t> list) {
  // The position is shared so that copies of the returned function go on through one list instead
  // of each starting again. Drawing past the end throws from at(), so a table that draws too often
  // fails the test.
  auto next = std::make_shared<std::size_t>(0);
  return [list = std::move(list), next]() { return list.at((*next)++); };
}

TEST(DownloadNoticeTest, FinishedTableIdsAreNeverZeroNorOneItHolds) {
  // The first add takes 7. The second passes over 0 and 7 and takes 9; the third passes over 7 and
  // takes 5. All six values are used up.
  FinishedDownloads table(3, ids_from({7, 0, 7, 9, 7, 5}));
  EXPECT_EQ(table.add("/d/a"), 7u);
  EXPECT_EQ(table.add("/d/b"), 9u) << "0 and the held 7 are drawn again";
  EXPECT_EQ(table.add("/d/c"), 5u) << "7 is still held";
  EXPECT_EQ(table.take(9), "/d/b");
}

TEST(DownloadNoticeTest, AProcessCallingIdAfterIdCannotUseUpTheUsersEntries) {
  // The calls another process on the bus can make of the "show in folder"
  // action: every small number, in order.
  FinishedDownloads table;
  std::vector<std::pair<std::uint32_t, std::string>> given;
  for (int i = 0; i < 32; ++i) {
    const std::string path = "/d/" + std::to_string(i);
    given.emplace_back(table.add(path), path);
  }
  // A take that hits removes its entry, so the size below stays 32 only if none of the ids given
  // out is under 150. Ids counted up from 1 would all be lost here.
  for (std::uint32_t guess = 0; guess < 150; ++guess) table.take(guess);
  EXPECT_EQ(table.size(), 32u);
  for (const auto& [id, path] : given) EXPECT_EQ(table.take(id), path);
}

TEST(DownloadNoticeTest, FinishedTableGivesEachIdOnceWithinItsBound) {
  // Room for two. Taking the first path frees a place, so the third fits beside the second; the
  // fourth then pushes out the second, the oldest still held.
  FinishedDownloads table(2);
  const std::uint32_t a = table.add("/d/a");
  const std::uint32_t b = table.add("/d/b");
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.take(a), "/d/a");
  EXPECT_EQ(table.take(a), std::nullopt) << "shown once";
  // Differs from the one id still held, so nothing matches and the entry stays.
  EXPECT_EQ(table.take(b + 100), std::nullopt) << "never given";
  const std::uint32_t c = table.add("/d/c");
  const std::uint32_t d = table.add("/d/d");
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.take(b), std::nullopt) << "pushed out by newer ones";
  // Entries can be taken in an order other than the one they were added in.
  EXPECT_EQ(table.take(d), "/d/d");
  EXPECT_EQ(table.take(c), "/d/c");
}

}  // namespace
}  // namespace qm::app
