// The notice of a download that is still running: after it has run a few
// seconds it shows its name and how much has come, with a "Cancel" button,
// so a download that does not end (or a very large one) cannot fill the
// disk without the user seeing it. The notice is updated at most once a
// second, and only when what it says has changed; the download's end
// replaces it under the same notification id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/download_notice.h"
#include "app/download_notice_groups.h"

namespace qm::app {

// A download that runs this long gets a running notice. A quick one ends
// first and is told by its end notice alone.
inline constexpr Millis kRunningNoticeAfter{3000};

// How much of the download has come, as the notice says it: "45% of 120.0
// MB" when its length is known (`length` 0 when it is not), "12.3 MB so
// far" otherwise, or when more came than the length said.
std::string download_progress_words(std::uint64_t received, std::uint64_t length);

// "Download running" / "Saving NAME: PROGRESS".
NoticeText running_notice(std::string_view name, std::string_view progress, BodyForm form);

// When a running download's notice goes out.
class RunningNoticeClock {
 public:
  explicit RunningNoticeClock(Millis started) : started_(started) {}

  // Whether the notice should be sent at `now` saying `progress`: once the
  // download has run kRunningNoticeAfter, then again when `progress` says
  // something new and the last send is kNoticeResendInterval old. A true
  // answer counts as sent.
  bool due(Millis now, std::string_view progress);

  // Whether a running notice has been sent, so the end notice replaces it.
  bool shown() const { return last_sent_.has_value(); }

 private:
  Millis started_;
  std::optional<Millis> last_sent_;
  std::string last_progress_;
};

}  // namespace qm::app
