// The desktop notification a download gets when it ends: which notification
// service takes it, its words, and the table of finished downloads whose
// "show in folder" action a notification may ask for.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::app {

// The services GLib's notification backends talk to on the session bus,
// by the name each owns. GLib picks one the first time the program sends a
// notification and keeps it for the run: org.gtk.Notifications when that
// name has an owner, org.freedesktop.Notifications otherwise.
enum class NoticeService { kNone, kGtk, kFreedesktop };

inline constexpr std::string_view kGtkNotificationsName = "org.gtk.Notifications";
inline constexpr std::string_view kFreedesktopNotificationsName = "org.freedesktop.Notifications";

// The service a notification would reach now: `in_use` is GLib's choice once
// one has been sent. A service whose name has no owner takes nothing (GLib
// would print a warning for each failed send), so kNone means send nothing.
NoticeService notice_service(std::optional<NoticeService> in_use, bool gtk_owned,
                             bool freedesktop_owned);

// How a service reads a notification's body. A freedesktop server that
// lists "body-markup" among its capabilities reads it as markup, so "<b>"
// in a file name would turn bold; the GTK service shows it as it is.
enum class BodyForm { kPlain, kMarkup };
BodyForm body_form(NoticeService service, const std::vector<std::string>& capabilities);

// How much of a name, folder or reason a notification shows, in characters.
// They come from the page, the server or the network; a server cuts a long
// body anyway, and the user needs the start of a name to recognise it.
inline constexpr std::size_t kNoticeNameMax = 80;
inline constexpr std::size_t kNoticeFolderMax = 120;
inline constexpr std::size_t kNoticeReasonMax = 160;

// `text` as one line a person reads: invalid UTF-8 replaced, control
// characters (line breaks included) made spaces, and at most `max_chars`
// characters, the last of them "…" when it was cut.
std::string notice_text(std::string_view text, std::size_t max_chars);

// The folder as a person reads it: the home directory written "~".
std::string folder_for_people(std::string_view folder, std::string_view home);
// The folder a download went to, as a notice names it: folder_for_people,
// and when no download folder is set (`started_in`: it is the folder the
// program was started in) a word on why the file is there.
std::string download_folder_for_people(std::string_view folder, std::string_view home,
                                       bool started_in);

// `text` as notice_text cuts it, escaped for a service that reads markup.
std::string notice_body_text(std::string_view text, std::size_t max_chars, BodyForm form);

struct NoticeText {
  std::string title;
  std::string body;
  bool operator==(const NoticeText&) const = default;
};

// "Download saved" / "Saved NAME in FOLDER". The name and folder go in the
// body, escaped for a service that reads markup; the title is never markup.
NoticeText saved_notice(std::string_view name, std::string_view folder, BodyForm form);
// "Download failed" / "Could not save NAME: REASON."
NoticeText failed_notice(std::string_view name, std::string_view reason, BodyForm form);

// The reason a failed download names, in plain words, from its GError (the
// domain by its quark name). Not for a cancel.
std::string download_failure_reason(std::string_view domain, int code, std::string_view message);

// What kept a file out of the download folder, in plain words for the
// notice and the page, from the errno value the system gave (0 when none):
// "the download folder is a file, not a folder", not a path and an error
// name, which go to the log.
std::string download_folder_problem(int error_number);

// GIO's errors that writing a download's file may end with, as the errno
// values download_folder_problem words; host/ checks the codes against
// GIO's own.
inline constexpr int kGioNotFound = 1;
inline constexpr int kGioNotDirectory = 4;
inline constexpr int kGioFilenameTooLong = 9;
inline constexpr int kGioNoSpace = 12;
inline constexpr int kGioPermissionDenied = 14;
inline constexpr int kGioReadOnly = 21;
inline constexpr std::pair<int, int> kGioErrorNumbers[] = {
    {kGioNotFound, ENOENT}, {kGioNotDirectory, ENOTDIR},    {kGioFilenameTooLong, ENAMETOOLONG},
    {kGioNoSpace, ENOSPC},  {kGioPermissionDenied, EACCES}, {kGioReadOnly, EROFS},
};

// WebKitDownloadError's codes; host/ checks them against WebKit's own.
inline constexpr int kDownloadErrorNetwork = 499;
inline constexpr int kDownloadErrorCancelledByUser = 400;
inline constexpr int kDownloadErrorDestination = 401;

// Four bytes of the system's random source, for the ids of notice actions;
// GLib's generator, seeded from it, should the source fail.
std::uint32_t random_notice_id();

// Values a notification's action may name, by an id of their own. The
// action carries the id, never the value: any process on the session bus
// can call the program's actions, and an id it makes up names nothing. Ids
// are drawn from the system's random source, so a process that calls an
// action with id after id cannot reach the user's entries (each call it
// makes hits one only if it guesses one of at most `bound` ids among four
// billion). The table keeps the last `bound` entries.
template <typename Value>
class NoticeIds {
 public:
  // Where ids come from: the system's random source unless a test gives
  // its own.
  using IdSource = std::function<std::uint32_t()>;
  explicit NoticeIds(std::size_t bound, IdSource ids = {})
      : bound_(bound), ids_(ids ? std::move(ids) : IdSource(random_notice_id)) {}

  // Adds `value`; answers its id, never 0 and none that the table holds
  // already.
  std::uint32_t add(Value value);
  // The value of `id`, still in the table; null for an id that was never
  // given, was taken or has been pushed out.
  Value* find(std::uint32_t id);
  // The value of `id`, removed from the table.
  std::optional<Value> take(std::uint32_t id);
  std::size_t size() const { return entries_.size(); }

 private:
  std::size_t bound_;
  IdSource ids_;
  std::deque<std::pair<std::uint32_t, Value>> entries_;
};

// The two tables, made in download_notice.cpp.
extern template class NoticeIds<std::string>;
extern template class NoticeIds<std::function<void()>>;

// The finished downloads a notification can still show in the file
// manager: their paths. An entry goes when it is shown.
class FinishedDownloads : public NoticeIds<std::string> {
 public:
  static constexpr std::size_t kDefaultBound = 32;
  explicit FinishedDownloads(std::size_t bound = kDefaultBound, IdSource ids = {})
      : NoticeIds(bound, std::move(ids)) {}
};

// The running downloads whose notice has a "Cancel" button: what cancels
// each. An entry lives as long as its download runs, so none is pushed out.
using RunningDownloads = NoticeIds<std::function<void()>>;

}  // namespace qm::app
