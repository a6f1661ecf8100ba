// Downloads are saved without a dialog into the user's download directory,
// never over or through an existing file, directory or link; a configured
// download directory that is missing is made. Desktop notifications say
// when downloads have been saved or have failed, and show one that runs
// long with a Cancel button (host/download_notices.h).
#pragma once

#include <webkit2/webkit2.h>

namespace qm::host {

// Connects "download-started" on `context`; every download is accepted.
// Calling it again for the same context does nothing, so every webview
// sharing a context may call it.
void attach_downloads(WebKitWebContext* context);

}  // namespace qm::host
