#include "app/data_dir.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/glib_ptr.h"

namespace qm::app {

std::optional<std::string> website_data_directory(std::optional<std::string_view> configured,
                                                  std::optional<std::string_view> xdg_data_home,
                                                  std::optional<std::string_view> home,
                                                  std::string_view identifier) {
  if (configured) return std::string(*configured);
  std::string data_home;
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and
  // would depend on the working directory, so it is ignored.
  if (xdg_data_home && xdg_data_home->starts_with('/')) {
    data_home = *xdg_data_home;
  } else if (home && !home->empty()) {
    GCharPtr joined(g_build_filename(std::string(*home).c_str(), ".local", "share", nullptr));
    data_home = joined.get();
  } else {
    return std::nullopt;
  }
  GCharPtr path(g_build_filename(data_home.c_str(), std::string(identifier).c_str(), nullptr));
  return std::string(path.get());
}

Result<void> create_data_directory(const std::string& path) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return {};
  GCharPtr parent(g_path_get_dirname(path.c_str()));
  if (g_mkdir_with_parents(parent.get(), 0777) != 0) {
    int error = errno;
    return Error{"failed to create directory " + std::string(parent.get()) + ": " +
                 g_strerror(error)};
  }
  if (g_mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    int error = errno;
    return Error{"failed to create directory " + path + ": " + g_strerror(error)};
  }
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
    return Error{"failed to create directory " + path + ": " + g_strerror(ENOTDIR)};
  return {};
}

Result<void> prepare_website_data(const std::string& directory, const std::string& cookie_file) {
  auto failure = [](const std::string& path, int error) {
    return Error{path + ": " + g_strerror(error)};
  };
  // Permission bits alone do not tell (a read-only file system, or root,
  // who ignores them), so the directory is asked to take a new file.
  std::string probe_template = directory + "/.write-check-XXXXXX";
  int probe = g_mkstemp_full(probe_template.data(), O_RDWR | O_CLOEXEC, 0600);
  if (probe < 0) return failure(directory, errno);
  ::close(probe);
  g_unlink(probe_template.c_str());

  int fd = ::open(cookie_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Opened for appending, so the check changes nothing in the file.
    fd = ::open(cookie_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  }
  if (fd < 0) return failure(cookie_file, errno);
  ::close(fd);
  return {};
}

}  // namespace qm::app
