#include "app/download_notice_groups.h"

#include <utility>

namespace qm::app {

Millis resend_wait(std::optional<Millis> last_sent, Millis now) {
  if (!last_sent) return Millis{0};
  const Millis due = *last_sent + kNoticeResendInterval;
  return due > now ? due - now : Millis{0};
}

bool NoticeGroup::add(Millis now, EndedDownload download) {
  // The window runs from the group's last download, not its first: a page
  // that keeps starting downloads keeps one notice counting them.
  const bool fresh = !ended_ || now - *ended_ >= kNoticeGroupWindow || now < *ended_;
  ended_ = now;
  if (fresh) {
    ++number_;
    count_ = 0;
    details_.clear();
    first_ = download;
  }
  ++count_;
  if (details_.size() < kMaxDetails) details_.insert(download.detail);
  last_ = std::move(download);
  return fresh;
}

NoticeText saved_group_notice(const NoticeGroup& group, BodyForm form) {
  if (group.count() <= 1) return saved_notice(group.last().name, group.last().detail, form);
  const std::string files = std::to_string(group.count()) + " files";
  const std::string folder = notice_body_text(group.last().detail, kNoticeFolderMax, form);
  if (group.details() <= 1) return {"Downloads saved", "Saved " + files + " in " + folder};
  // A page cannot choose the folder, so the folders differ only when the
  // user changed theirs while the files came.
  return {"Downloads saved", "Saved " + files + " in " + std::to_string(group.details()) +
                                 " folders, the last in " + folder};
}

NoticeText failed_group_notice(const NoticeGroup& group, BodyForm form) {
  if (group.count() <= 1) return failed_notice(group.last().name, group.last().detail, form);
  const std::string files = "Could not save " + std::to_string(group.count()) + " files";
  const EndedDownload& first = group.first();
  if (group.details() <= 1) {
    if (first.detail.empty()) return {"Downloads failed", files + "."};
    return {"Downloads failed",
            files + ": " + notice_body_text(first.detail, kNoticeReasonMax, form) + "."};
  }
  // The first one's reason: the notice keeps saying the same thing while
  // more failures come, and the first is often the cause of the rest.
  std::string body = files + ". The first, " + notice_body_text(first.name, kNoticeNameMax, form);
  if (!first.detail.empty()) body += ": " + notice_body_text(first.detail, kNoticeReasonMax, form);
  return {"Downloads failed", body + "."};
}

}  // namespace qm::app
