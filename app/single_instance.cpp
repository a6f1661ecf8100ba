#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

namespace qm::app {

bool automation_requested(std::optional<std::string_view> value) {
  return value && *value == "true";
}

std::optional<std::uint32_t> startup_time(std::string_view startup_id) {
  const std::size_t at = startup_id.rfind("_TIME");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = startup_id.substr(at + 5);
  std::uint32_t time = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  // Digits must follow; what comes after them is the launcher's business.
  if (error != std::errc() || end == digits.data()) return std::nullopt;
  return time;
}

bool acceptable_startup_id(std::string_view id) {
  if (id.empty() || id.size() > kStartupIdLimit) return false;
  // Printable ASCII: what launchers write, and what X properties and the
  // startup-notification messages carry without any escaping.
  for (const char c : id)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

namespace {

// Opens the holder's note in the directory `directory_fd`. Never follows a
// link, and never blocks on a FIFO standing at its name; anything but a
// plain file is no note.
int open_holder_file(int directory_fd, int flags) {
  const int fd = ::openat(directory_fd, kHolderFileName,
                          flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<pid_t> read_holder(int directory_fd) {
  const int fd = open_holder_file(directory_fd, O_RDONLY);
  if (fd < 0) return std::nullopt;
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(text, text + got, pid);
  if (error != std::errc() || end == text || pid <= 0) return std::nullopt;
  return pid;
}

void write_holder(int directory_fd) {
  // The id only helps the message of another start; a failure to write it
  // changes nothing about the lock.
  const int fd = open_holder_file(directory_fd, O_WRONLY | O_CREAT);
  if (fd < 0) return;
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  }
  ::close(fd);
}

}  // namespace

DataDirectoryLock DataDirectoryLock::acquire(const std::string& directory,
                                             std::chrono::milliseconds wait) {
  DataDirectoryLock lock;
  // A link is followed: a user who moved the data elsewhere and left a link
  // in its place means that directory, and two paths that reach one
  // directory then meet one lock. Close-on-exec: WebKit's own processes must
  // not keep the lock after this one has ended.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    lock.reason_ = std::string("cannot open it: ") + std::strerror(errno);
    return lock;
  }
  constexpr auto kPoll = std::chrono::milliseconds(25);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.fd_ = fd;
      lock.state_ = State::Held;
      write_holder(fd);
      return lock;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      lock.reason_ = std::string("flock: ") + std::strerror(errno);
      ::close(fd);
      return lock;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  lock.state_ = State::InUse;
  lock.holder_ = read_holder(fd);
  ::close(fd);
  return lock;
}

DataDirectoryLock::DataDirectoryLock(DataDirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::Unavailable)),
      holder_(other.holder_),
      reason_(std::move(other.reason_)) {}

DataDirectoryLock& DataDirectoryLock::operator=(DataDirectoryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::Unavailable);
    holder_ = other.holder_;
    reason_ = std::move(other.reason_);
  }
  return *this;
}

DataDirectoryLock::~DataDirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string data_directory_in_use_message(const std::string& directory,
                                          std::optional<pid_t> holder) {
  std::string who =
      holder ? "another Quillmere (process " + std::to_string(*holder) + ")" : "another Quillmere";
  return "quillmere: " + who + " is using " + directory +
         "; close it first: two at once would lose each other's website data";
}

std::string data_directory_lock_failed_message(const std::string& directory,
                                               const std::string& reason) {
  return "quillmere: cannot lock " + directory + " (" + reason +
         "); without the lock a second Quillmere could lose this one's website data";
}

}  // namespace qm::app
