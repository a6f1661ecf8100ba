#include "app/user_dirs.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trim_left(std::string_view text) {
  size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

// Reads a shell word: a double-quoted string with backslash escapes, or a
// bare word up to the first blank. Returns nullopt for an unterminated quote.
std::optional<std::string> read_value(std::string_view text) {
  std::string value;
  if (!text.empty() && text.front() == '"') {
    for (size_t i = 1; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') return value;
      if (c == '\\' && i + 1 < text.size()) c = text[++i];
      value.push_back(c);
    }
    return std::nullopt;
  }
  size_t end = text.find_first_of(kBlanks);
  return std::string(text.substr(0, end));
}

std::optional<std::string> resolve(std::string_view value, std::string_view home) {
  constexpr std::string_view kHome = "$HOME";
  if (value.starts_with(kHome)) {
    std::string_view rest = value.substr(kHome.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEX" is no home path.
    if (home.empty()) return std::nullopt;
    std::string joined(home);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (!rest.empty()) {
      if (joined.back() != '/') joined.push_back('/');
      joined.append(rest);
    }
    return joined;
  }
  if (value.starts_with('/')) return std::string(value);
  return std::nullopt;
}

}  // namespace

std::string user_dirs_file_path(const char* xdg_config_home, std::string_view home) {
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    GCharPtr path(g_build_filename(xdg_config_home, "user-dirs.dirs", nullptr));
    return path.get();
  }
  std::string home_text(home);
  GCharPtr path(g_build_filename(home_text.c_str(), ".config", "user-dirs.dirs", nullptr));
  return path.get();
}

std::optional<std::string> parse_user_dir(std::string_view file_text, std::string_view key,
                                          std::string_view home) {
  std::optional<std::string> found;
  while (!file_text.empty()) {
    size_t end = file_text.find('\n');
    std::string_view line = trim_left(file_text.substr(0, end));
    file_text = end == std::string_view::npos ? std::string_view{} : file_text.substr(end + 1);

    if (line.empty() || line.front() == '#' || !line.starts_with(key)) continue;
    line = trim_left(line.substr(key.size()));
    if (line.empty() || line.front() != '=') continue;  // Another key with the same prefix.
    std::optional<std::string> value = read_value(trim_left(line.substr(1)));
    if (!value) continue;
    // A later assignment replaces an earlier one, as it would in a shell;
    // an unusable later value leaves no directory at all.
    found = resolve(*value, home);
  }
  return found;
}

DownloadDirectory download_directory() {
  const char* home = g_get_home_dir();
  std::string home_text = home != nullptr ? home : "";
  std::string file = user_dirs_file_path(g_getenv("XDG_CONFIG_HOME"), home_text);
  char* contents = nullptr;
  if (g_file_get_contents(file.c_str(), &contents, nullptr, nullptr)) {
    GCharPtr owned(contents);
    if (auto directory = parse_user_dir(owned.get(), "XDG_DOWNLOAD_DIR", home_text))
      return {*directory, true};
  }
  // Not g_get_current_dir(): it answers "/" when the directory cannot be
  // determined, which would send the file to the root directory.
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (!error) return {cwd.string(), false};
  return {};
}

Result<void> make_download_directory(const std::string& path) {
  struct stat info {};
  if (path.empty() || g_lstat(path.c_str(), &info) == 0 || errno != ENOENT) return {};
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    const int saved = errno;
    return Error{"cannot make the download folder " + path + ": " + g_strerror(saved), saved};
  }
  return {};
}

}  // namespace qm::app
