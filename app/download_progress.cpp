/*
 * Words the notice of a running download and decides when it is sent; progress is compared as
 * text, so new bytes that leave the wording unchanged cause no send.
 */
#include "app/download_progress.h"

#include <glib.h>

#include "app/glib_ptr.h"

namespace qm::app {

std::string download_progress_words(std::uint64_t received, std::uint64_t length) {
  // The units the desktop's file manager shows sizes in (powers of 1000).
  GCharPtr got(g_format_size(received));
  // Past this line length is not 0 and received is at most length, so the division below is
  // defined.
  if (length == 0 || received > length) return std::string(got.get()) + " so far";
  GCharPtr whole(g_format_size(length));
  // Whole percents, rounded down: "100%" only once everything has come.
  const std::uint64_t percent = received >= length ? 100 : received * 100 / length;
  return std::to_string(percent) + "% of " + whole.get();
}

NoticeText running_notice(std::string_view name, std::string_view progress, BodyForm form) {
  return {"Download running", "Saving " + notice_body_text(name, kNoticeNameMax, form) + ": " +
                                  notice_body_text(progress, kNoticeReasonMax, form)};
}

bool RunningNoticeClock::due(Millis now, std::string_view progress) {
  if (now - started_ < kRunningNoticeAfter) return false;
  if (last_sent_) {
    if (progress == last_progress_ || resend_wait(last_sent_, now) > Millis{0}) return false;
  }
  // Recorded only on a true answer: after a send at 3000 ms, new words at 3500 are refused and can
  // go out from 4000.
  last_sent_ = now;
  last_progress_ = std::string(progress);
  return true;
}

}  // namespace qm::app
