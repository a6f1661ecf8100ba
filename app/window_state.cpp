#include "app/window_state.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

constexpr const char* kGroup = "Window";

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  // Closes now, returning close()'s error (0 for none).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

Error system_error(const std::string& what, int error) {
  return Error{what + ": " + g_strerror(error)};
}

// The value of `key` as a whole number from 1 to the dimension limit.
Result<int> read_dimension(GKeyFile* file, const char* key) {
  GCharPtr value(g_key_file_get_value(file, kGroup, key, nullptr));
  if (!value) return Error{std::string("no ") + key};
  gint64 number = 0;
  GErrorPtr error;
  if (!g_ascii_string_to_signed(value.get(), 10, 1, kWindowStateDimensionLimit, &number,
                                out(error)))
    return Error{std::string(key) + " is not a size from 1 to " +
                 std::to_string(kWindowStateDimensionLimit)};
  return static_cast<int>(number);
}

}  // namespace

std::string format_window_state(const SavedWindowState& state) {
  char text[128];
  std::snprintf(text, sizeof text, "[%s]\nversion=%d\nwidth=%d\nheight=%d\nmaximized=%s\n", kGroup,
                kWindowStateVersion, state.width, state.height, state.maximized ? "true" : "false");
  return text;
}

Result<SavedWindowState> parse_window_state(std::string_view text) {
  if (text.size() > kWindowStateFileLimit) return Error{"larger than the limit"};
  GKeyFilePtr file(g_key_file_new());
  GErrorPtr error;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, out(error)))
    return Error{"not a key file"};
  GCharPtr version(g_key_file_get_value(file.get(), kGroup, "version", nullptr));
  if (!version) return Error{"no version"};
  if (std::string_view(version.get()) != std::to_string(kWindowStateVersion))
    return Error{"not version " + std::to_string(kWindowStateVersion)};

  SavedWindowState state;
  auto width = read_dimension(file.get(), "width");
  if (!width) return width.error();
  auto height = read_dimension(file.get(), "height");
  if (!height) return height.error();
  state.width = width.value();
  state.height = height.value();
  state.maximized = g_key_file_get_boolean(file.get(), kGroup, "maximized", out(error)) != FALSE;
  if (error) return Error{"maximized is not true or false"};
  return state;
}

std::string window_state_directory(std::string_view state_home, std::string_view identifier) {
  GCharPtr path(
      g_build_filename(std::string(state_home).c_str(), std::string(identifier).c_str(), nullptr));
  return path.get();
}

std::string window_state_file(std::string_view directory) {
  GCharPtr path(g_build_filename(std::string(directory).c_str(), kWindowStateFileName, nullptr));
  return path.get();
}

Result<SavedWindowState> read_window_state_file(const std::string& path) {
  // O_NOFOLLOW: a link in the file's place is refused, not followed to
  // whatever it names. O_NONBLOCK: opening a FIFO for reading would
  // otherwise wait for a writer, and the window with it.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ELOOP) return Error{"it is a link"};
    return Error{g_strerror(error)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_error("fstat", errno);
  // A directory, a device or a FIFO is nothing this program wrote.
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file"};
  if (info.st_size > static_cast<off_t>(kWindowStateFileLimit))
    return Error{"larger than " + std::to_string(kWindowStateFileLimit) + " bytes"};

  // One byte more than the limit shows a file that grew after fstat.
  std::string text(kWindowStateFileLimit + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error("read", errno);
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > kWindowStateFileLimit)
    return Error{"larger than " + std::to_string(kWindowStateFileLimit) + " bytes"};
  text.resize(length);
  return parse_window_state(text);
}

Result<void> write_window_state_file(const std::string& directory, const SavedWindowState& state) {
  // The state directory holds what the user did with the program; like
  // XDG_STATE_HOME itself it is for its owner only.
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0)
    return system_error("cannot make " + directory, errno);
  // Everything below is relative to this descriptor, so the directory
  // cannot be swapped for a link between the check and the write.
  Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return system_error("cannot open " + directory, errno);

  std::string temporary;
  Fd file;
  for (int attempt = 0; attempt < 8 && file.get() < 0; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".%s-%08x", kWindowStateFileName, g_random_int());
    const int fd =
        ::openat(dir.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      file.reset(fd);
      temporary = name;
    } else if (errno != EEXIST) {
      return system_error("cannot make a file in " + directory, errno);
    }
  }
  if (file.get() < 0) return system_error("cannot make a file in " + directory, EEXIST);

  auto fail = [&](const std::string& what, int error) {
    file.close();
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    return system_error(what, error);
  };
  const std::string text = format_window_state(state);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(file.get(), text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail("write", errno);
    written += static_cast<std::size_t>(put);
  }
  // On the disk before the rename, so a crash leaves the old file or the
  // whole new one.
  if (::fsync(file.get()) != 0) return fail("fsync", errno);
  if (const int error = file.close(); error != 0) return fail("close", error);
  if (::renameat(dir.get(), temporary.c_str(), dir.get(), kWindowStateFileName) != 0)
    return fail("rename", errno);
  return {};
}

}  // namespace qm::app
