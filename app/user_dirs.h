// The user's download directory, read from the XDG user directories file
// ("user-dirs.dirs" in the user's configuration directory).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qm::app {

// Path of "user-dirs.dirs": under `xdg_config_home` when it is set, not
// empty and absolute, else under the home directory's ".config".
std::string user_dirs_file_path(const char* xdg_config_home, std::string_view home);

// Reads the value of `key` (for example "XDG_DOWNLOAD_DIR") from the text of
// a user-dirs.dirs file. The file is a list of shell assignments of the form
// KEY="VALUE"; lines starting with '#' are comments and the last assignment
// of a key wins. A value starting with "$HOME" is taken relative to `home`;
// any other value must be an absolute path. A relative value is ignored, as
// the XDG user directories format allows only these two forms and a relative
// one would otherwise depend on the working directory of whoever reads it.
std::optional<std::string> parse_user_dir(std::string_view file_text, std::string_view key,
                                          std::string_view home);

struct DownloadDirectory {
  std::string path;
  bool configured = false;  // named by the user's XDG user directories file
  bool operator==(const DownloadDirectory&) const = default;
};

// The directory downloads are saved into: the XDG download directory, else
// the current working directory, else an empty path (the file name alone).
// Reads XDG_CONFIG_HOME and the home directory from the environment.
DownloadDirectory download_directory();

// Makes a configured download directory that does not exist, with the
// parents it lacks, readable by the user alone (mode 0700), as browsers
// make theirs: otherwise every download would be lost to a folder the user
// named but has not made yet. A path that exists, whatever it is, is left
// as it is: a file or a link there is not replaced, and the download fails
// at its claim as it would have. An error only when making it fails.
Result<void> make_download_directory(const std::string& path);

}  // namespace qm::app
