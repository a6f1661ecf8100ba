// One running program per user and website data directory: which starts
// hand over to a running instance, the startup-notification time a handed
// over start carries, and the lock that keeps two processes off one website
// data directory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

// Whether the value of KILN_WEBVIEW_AUTOMATION opens the run to WebDriver:
// exactly "true". Such a start runs as an instance of its own, since its
// client needs the process it started, never a running one.
bool automation_requested(std::optional<std::string_view> value);

// The X server time a startup-notification id carries after its last
// "_TIME" (decimal, as launchers write it), which lets the desktop give the
// raised window the focus. Nothing when the id has none or it does not fit
// 32 bits.
std::optional<std::uint32_t> startup_time(std::string_view startup_id);

// The longest startup-notification id (or activation token) an activation
// may carry. Launchers write ids of a few dozen bytes; an activation comes
// from any process on the session bus, and an id of megabytes would reach
// the X server as a window property no request can hold, which ends the
// program.
inline constexpr std::size_t kStartupIdLimit = 512;

// Whether an activation's startup-notification id or activation token is
// taken: not empty, at most kStartupIdLimit bytes, printable ASCII only.
// Anything else is ignored, as if the activation carried none.
bool acceptable_startup_id(std::string_view id);

// An exclusive advisory lock (flock) on a website data directory itself,
// held for the life of the process: WebKit cannot share a data directory
// between processes, and the one that closes last would overwrite the
// other's website data. The lock goes with the process however it ends, so
// it is never stale. It is taken on the directory rather than on a file in
// it, because whatever stands at a file's name (a directory, a link, a
// dangling link) could keep the file from being opened, and a lock that
// cannot be taken must never let the start go on unlocked.
//
// The holder writes its process id into the file `kHolderFileName` in the
// directory, for the message of a start that finds the directory in use.
// That file is only a note: when it cannot be written, the lock holds all
// the same.
inline constexpr const char* kHolderFileName = "instance.lock";

class DataDirectoryLock {
 public:
  enum class State {
    Held,         // this process holds the lock
    InUse,        // another process holds it
    Unavailable,  // the directory cannot be opened or locked; nothing is locked
  };

  DataDirectoryLock() = default;
  DataDirectoryLock(DataDirectoryLock&& other) noexcept;
  DataDirectoryLock& operator=(DataDirectoryLock&& other) noexcept;
  DataDirectoryLock(const DataDirectoryLock&) = delete;
  DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;
  ~DataDirectoryLock();

  // Takes the lock of `directory`, which must exist. A lock held by another
  // process is waited for up to `wait`, so that a start just after the last
  // window of the previous run closed finds the directory once that process
  // has ended. A link given as `directory` is followed: the lock is the
  // directory's, whichever path reaches it.
  static DataDirectoryLock acquire(const std::string& directory, std::chrono::milliseconds wait);

  State state() const { return state_; }
  // InUse: the holder's process id, when the file names one.
  std::optional<pid_t> holder() const { return holder_; }
  // Unavailable: what failed and the system's reason.
  const std::string& reason() const { return reason_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::optional<pid_t> holder_;
  std::string reason_;
};

// The one line a start prints when another process holds `directory`.
std::string data_directory_in_use_message(const std::string& directory,
                                          std::optional<pid_t> holder);

// The one line a start prints when it cannot take the lock of `directory`
// for `reason` (State::Unavailable).
std::string data_directory_lock_failed_message(const std::string& directory,
                                               const std::string& reason);

}  // namespace qm::app
