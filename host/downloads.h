// Downloads are saved without a dialog into the user's download directory,
// never over or through an existing file, directory or link; a configured
// download directory that is missing is made. Desktop notifications say
// when downloads have been saved or have failed, and show one that runs
// long with a Cancel button (host/download_notices.h).
#pragma once

#include <webkit2/webkit2.h>

namespace qm::host {

class WebviewRegistry;

// Connects "download-started" on `context`; a download is saved when the
// view it came from, found in `webviews` (which must outlive the context),
// admits it (Webview::admit_download), and cancelled before it writes
// anything otherwise. Calling it again for the same context does nothing.
void attach_downloads(WebKitWebContext* context, const WebviewRegistry& webviews);

}  // namespace qm::host
