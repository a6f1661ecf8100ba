// One running program per user and website data directory: which starts
// hand over to a running instance, the startup-notification time a handed
// over start carries, and the lock that keeps two processes off one website
// data directory.
#pragma once

#include <sys/types.h>

#include <chrono>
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

// An exclusive advisory lock (flock) on the file `kLockFileName` in a
// website data directory, held for the life of the process: WebKit cannot
// share a data directory between processes, and the one that closes last
// would overwrite the other's website data. The lock goes with the process
// however it ends, so it is never stale.
inline constexpr const char* kLockFileName = "instance.lock";

class DataDirectoryLock {
 public:
  enum class State {
    Held,         // this process holds the lock
    InUse,        // another process holds it
    Unavailable,  // the lock file cannot be opened; nothing is locked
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
  // has ended. The holder's process id is written into the file, for the
  // message of a start that finds it in use.
  static DataDirectoryLock acquire(const std::string& directory, std::chrono::milliseconds wait);

  State state() const { return state_; }
  // InUse: the holder's process id, when the file names one.
  std::optional<pid_t> holder() const { return holder_; }
  // Unavailable: the path and the system's reason.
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

}  // namespace qm::app
