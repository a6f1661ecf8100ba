// Downloads that end close together are told in one notice, and a
// notification is sent again no more often than a person can read it.
//
// The first download of a group is announced at once, as a single one is;
// each that ends within kNoticeGroupWindow of the one before sends its
// group's notice again, under the same notification id, so the service
// replaces the notice on screen ("Saved 3 files in ~/Downloads") instead of
// adding one. A page that starts a hundred downloads thus shows one notice
// whose count grows, and a lone download is not held back. Saved and failed
// downloads are separate groups: a failure keeps a notice of its own, which
// a stream of saved files must not hide.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/download_notice.h"

namespace qm::app {

// Times on a monotonic clock, in milliseconds.
using Millis = std::chrono::milliseconds;

// Downloads that end within this long of the one before share a notice.
inline constexpr Millis kNoticeGroupWindow{3000};

// One notification id is sent at most this often. A service may show each
// replacement as a fresh pop-up, and GLib's freedesktop backend can only
// replace a notice once the service has answered the first send with its
// number: a replacement sent before that answer comes back would stand
// beside the first notice instead of replacing it.
inline constexpr Millis kNoticeResendInterval{1000};

// How long a send of a notification last sent at `last_sent` (never, when
// empty) waits at `now`: nothing once the interval has passed.
Millis resend_wait(std::optional<Millis> last_sent, Millis now);

// A download that ended, as its notice tells it.
struct EndedDownload {
  std::string name;  // the file's name
  // Saved: the folder, as a person reads it. Failed: the reason.
  std::string detail;
};

// The downloads of one kind (saved, or failed) in the group that ended
// last. Copied into each notice sent, so a notice says what its group held
// when it was made.
class NoticeGroup {
 public:
  // Adds `download`, ended at `now`: to the current group when its last
  // download ended less than kNoticeGroupWindow before, to a new group
  // otherwise. Answers whether it began a new group.
  bool add(Millis now, EndedDownload download);

  // Which group this is, from 1; a notice's id names its group.
  std::uint64_t number() const { return number_; }
  std::size_t count() const { return count_; }
  const EndedDownload& first() const { return first_; }
  const EndedDownload& last() const { return last_; }
  // How many different folders (or reasons) the group's downloads had, up
  // to kMaxDetails: a page cannot make the set grow for ever.
  std::size_t details() const { return details_.size(); }
  static constexpr std::size_t kMaxDetails = 16;

 private:
  std::uint64_t number_ = 0;
  std::size_t count_ = 0;
  std::optional<Millis> ended_;
  EndedDownload first_;
  EndedDownload last_;
  std::set<std::string> details_;
};

// A group of saved downloads: the single notice for one ("Saved NAME in
// FOLDER"), "Saved 3 files in ~/Downloads" for several in one folder, and
// "Saved 3 files in 2 folders, the last in ~/Other" otherwise.
NoticeText saved_group_notice(const NoticeGroup& group, BodyForm form);

// A group of failed downloads: the single notice for one, "Could not save
// 3 files: REASON." when they failed for one reason, and "Could not save 3
// files. The first, NAME: REASON." otherwise.
NoticeText failed_group_notice(const NoticeGroup& group, BodyForm form);

}  // namespace qm::app
