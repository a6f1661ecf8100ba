// Where a webview keeps its website data, cookies and cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qm::app {

// The website data directory: `configured` when given; otherwise the data
// home joined with `identifier`, the data home being `xdg_data_home` when it
// is set, not empty and absolute, else `home` joined with ".local/share".
// Nothing when neither gives a directory.
std::optional<std::string> website_data_directory(std::optional<std::string_view> configured,
                                                  std::optional<std::string_view> xdg_data_home,
                                                  std::optional<std::string_view> home,
                                                  std::string_view identifier);

// Makes `path` with every missing parent. The directory itself is made
// readable by its owner only, since it holds the session cookies in clear
// text; parents get the usual mode. An existing directory is left as it is.
// The error carries the system's text.
Result<void> create_data_directory(const std::string& path);

// Makes the cookie file `cookie_file` inside the website data directory
// `directory` when it is missing (readable by its owner only, like the
// directory), then checks that both can really be written: WebKit keeps no
// cookies and no website data in a place it cannot write, and says nothing.
// The error names the path that fails and the system's reason.
Result<void> prepare_website_data(const std::string& directory, const std::string& cookie_file);

}  // namespace qm::app
