// Downloads are saved without a dialog into the user's download directory,
// never over or through an existing file, directory or link, and nothing is
// shown when they end.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace qm::host {

// Asked for every download with its address and the path reserved for it;
// true lets the download go on, false cancels it.
using DownloadStartRule = std::function<bool(const std::string& address, const std::string& path)>;

// Accepts every download.
bool accept_every_download(const std::string& address, const std::string& path);

// Connects "download-started" on `context`. Calling it again for the same
// context does nothing, so every webview sharing a context may call it.
void attach_downloads(WebKitWebContext* context, DownloadStartRule rule = accept_every_download);

}  // namespace qm::host
