/*
 * Chooses the service a notification goes to, builds its title and body, and keeps the ids its
 * actions name. Names, folders and reasons pass through notice_text, which cuts them to one short
 * line, and are then escaped if the service reads markup. Error codes become fixed phrases where
 * one is known. NoticeIds is the only part that keeps state: add() gives an id, which find() or
 * take() later turns back into its value.
 */
#include "app/download_notice.h"

#include <cerrno>

#include <sys/random.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>

#include "app/glib_ptr.h"
#include "app/load_recovery.h"

namespace qm::app {

NoticeService notice_service(std::optional<NoticeService> in_use, bool gtk_owned,
                             bool freedesktop_owned) {
  // A choice already made is final: with kGtk in use and its name gone, the answer is kNone even
  // if the freedesktop name has an owner.
  if (in_use == NoticeService::kGtk) return gtk_owned ? NoticeService::kGtk : NoticeService::kNone;
  if (in_use == NoticeService::kFreedesktop)
    return freedesktop_owned ? NoticeService::kFreedesktop : NoticeService::kNone;
  if (gtk_owned) return NoticeService::kGtk;
  if (freedesktop_owned) return NoticeService::kFreedesktop;
  return NoticeService::kNone;
}

BodyForm body_form(NoticeService service, const std::vector<std::string>& capabilities) {
  if (service != NoticeService::kFreedesktop) return BodyForm::kPlain;
  return std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end()
             ? BodyForm::kMarkup
             : BodyForm::kPlain;
}

std::string notice_text(std::string_view text, std::size_t max_chars) {
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  std::string out;
  std::size_t chars = 0;
  const char* next = nullptr;
  for (const char* p = valid.get(); *p != '\0'; p = next) {
    next = g_utf8_next_char(p);
    // Reached only for a limit of 0; for a larger one the last allowed character either ends the
    // text or becomes the ellipsis.
    if (chars == max_chars) break;
    // With a limit of 4, "abcd" stays whole because nothing follows the "d", while "abcde" becomes
    // "abc…".
    if (chars + 1 == max_chars && *next != '\0') {
      out += "\u2026";
      break;
    }
    const gunichar c = g_utf8_get_char(p);
    // U+2028 and U+2029 break lines but are not control characters to GLib, so they are tested by
    // value.
    if (g_unichar_iscntrl(c) || c == 0x2028 || c == 0x2029) {
      out.push_back(' ');
    } else {
      out.append(p, static_cast<std::size_t>(next - p));
    }
    ++chars;
  }
  return out;
}

std::string folder_for_people(std::string_view folder, std::string_view home) {
  while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  // A home of "/" would match the start of every absolute path, so it is never shortened.
  if (home.empty() || home == "/") return std::string(folder);
  if (folder == home) return "~";
  // The "/" must follow directly: with home "/home/u", "/home/u/x" becomes "~/x" but "/home/user"
  // stays as it is.
  if (folder.starts_with(home) && folder.size() > home.size() && folder[home.size()] == '/')
    return "~" + std::string(folder.substr(home.size()));
  return std::string(folder);
}

namespace {

// Only what markup would read: the three characters that open a tag or an
// entity, or end one. Quotes mean nothing outside a tag.
std::string markup_escape(std::string_view text) {
  std::string out;
  // Each input character is read once, so the "&" of an entity just written is not escaped again.
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string notice_body_text(std::string_view text, std::size_t max_chars, BodyForm form) {
  // Cut before escaping: the limit then counts characters the user sees, and no entity is cut in
  // half.
  std::string line = notice_text(text, max_chars);
  return form == BodyForm::kMarkup ? markup_escape(line) : line;
}

NoticeText saved_notice(std::string_view name, std::string_view folder, BodyForm form) {
  return {"Download saved", "Saved " + notice_body_text(name, kNoticeNameMax, form) + " in " +
                                notice_body_text(folder, kNoticeFolderMax, form)};
}

NoticeText failed_notice(std::string_view name, std::string_view reason, BodyForm form) {
  std::string body = "Could not save " + notice_body_text(name, kNoticeNameMax, form);
  if (!reason.empty()) body += ": " + notice_body_text(reason, kNoticeReasonMax, form);
  return {"Download failed", body + "."};
}

std::string download_failure_reason(std::string_view domain, int code, std::string_view message) {
  if (domain == kWebKitDownloadErrorDomain && code == kDownloadErrorNetwork)
    return "the connection to the server broke off";
  if (domain == kWebKitDownloadErrorDomain && code == kDownloadErrorDestination)
    return "the file could not be written in the download folder";
  // Writing the file failed: the same words as for the folder's errors.
  if (domain == kGioErrorDomain) {
    // A GIO code that is not in the table falls through to the error's own message.
    for (const auto& [gio_code, error_number] : kGioErrorNumbers)
      if (code == gio_code) return download_folder_problem(error_number);
  }
  // Anything else says what it is in its own words, with no full stop of
  // its own (the sentence gets one).
  std::string_view reason = message;
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.remove_suffix(1);
  return reason.empty() ? std::string("something went wrong") : std::string(reason);
}

std::string download_folder_for_people(std::string_view folder, std::string_view home,
                                       bool started_in) {
  std::string shown = folder_for_people(folder, home);
  if (started_in) shown += ", where Quillmere was started (no download folder is set)";
  return shown;
}

std::string download_folder_problem(int error_number) {
  switch (error_number) {
    case ENOTDIR:
      return "the download folder is a file, not a folder";
    case EACCES:
    case EPERM:
      return "you may not write in the download folder";
    case EROFS:
      return "the download folder is on a disk that cannot be written";
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case ENOENT:
      return "the download folder is not there";
    case ENAMETOOLONG:
      return "the download folder's name is too long";
    case EEXIST:
      return "the download folder has no free name for it";
    case ELOOP:
      return "the download folder is a link that leads nowhere";
    default:
      return "the file could not be written in the download folder";
  }
}

std::uint32_t random_notice_id() {
  std::uint32_t id = 0;
  // A failed or short read falls back to GLib's generator. Either source may give 0, which add()
  // draws again.
  if (getrandom(&id, sizeof id, 0) == static_cast<ssize_t>(sizeof id)) return id;
  return g_random_int();
}

template <typename Value>
std::uint32_t NoticeIds<Value>::add(Value value) {
  // Draws until the id is neither 0 nor held, so an id source that only repeats such values would
  // never let this end.
  std::uint32_t id = ids_();
  while (id == 0 || find(id) != nullptr) id = ids_();
  // New entries go to the back, so the front is the oldest: with a bound of 32, the 33rd entry
  // pushes out the first.
  entries_.emplace_back(id, std::move(value));
  while (entries_.size() > bound_) entries_.pop_front();
  return id;
}

// The pointer leads into the deque. add() leaves it valid unless it pushes that entry out, but
// take() of another entry may invalidate it.
template <typename Value>
Value* NoticeIds<Value>::find(std::uint32_t id) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  return found != entries_.end() ? &found->second : nullptr;
}

template <typename Value>
std::optional<Value> NoticeIds<Value>::take(std::uint32_t id) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  if (found == entries_.end()) return std::nullopt;
  // Moved out before the erase destroys the entry; a second take() of the same id gives nullopt.
  Value value = std::move(found->second);
  entries_.erase(found);
  return value;
}

// The member templates are defined only in this file, so a table of another value type needs its
// own line here to link.
template class NoticeIds<std::string>;
template class NoticeIds<std::function<void()>>;

}  // namespace qm::app
