#include "host/downloads.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "app/download_name.h"
#include "app/signal.h"
#include "app/user_dirs.h"

namespace qm::host {
namespace {

constexpr char kAttachedKey[] = "qm-downloads-attached";

// Removes the file reserved for a download that never wrote into it, so a
// refused or failed download leaves no empty file behind.
void remove_if_empty(const std::string& path) {
  GStatBuf info;
  if (g_lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
    g_unlink(path.c_str());
}

gboolean decide_destination(WebKitDownload* download, const char* suggested_name,
                            const DownloadStartRule& rule, std::string& reserved) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (address == nullptr) {
    // Nothing to name the file after. Since the signal is handled without a
    // destination, WebKit would wait for one for ever; cancel instead.
    webkit_download_cancel(download);
    return TRUE;
  }

  Result<std::string> path = app::reserve_download_path(
      app::download_base_directory(), suggested_name != nullptr ? suggested_name : "", address);
  if (!path) {
    std::fprintf(stderr, "quillmere: no place for download %s: %s\n", address,
                 path.error().message.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  reserved = path.value();
  if (!rule(address, reserved)) {
    webkit_download_cancel(download);
    remove_if_empty(reserved);
    return TRUE;
  }
  // The empty file at the destination was created just now as this
  // download's reservation, so WebKit may write over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, reserved.c_str());
  return TRUE;
}

void download_started(WebKitDownload* download, const DownloadStartRule& rule) {
  // Shared by both handlers of this download; freed with the last of them
  // when the download is finalised.
  auto reserved = std::make_shared<std::string>();
  connect<gboolean(WebKitDownload*, char*)>(download, "decide-destination",
                                            [rule, reserved](WebKitDownload* d, char* name) {
                                              return decide_destination(d, name, rule, *reserved);
                                            })
      .forget();
  connect<void(WebKitDownload*, GError*)>(download, "failed", [reserved](WebKitDownload*, GError*) {
    // Nothing is shown to the user
    // or the page; only the empty
    // reservation is cleared.
    if (!reserved->empty()) remove_if_empty(*reserved);
  }).forget();
}

}  // namespace

bool accept_every_download(const std::string&, const std::string&) {
  return true;
}

void attach_downloads(WebKitWebContext* context, DownloadStartRule rule) {
  if (g_object_get_data(G_OBJECT(context), kAttachedKey) != nullptr) return;
  g_object_set_data(G_OBJECT(context), kAttachedKey, GINT_TO_POINTER(1));
  connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started",
      [rule = std::move(rule)](WebKitWebContext*, WebKitDownload* download) {
        download_started(download, rule);
      })
      .forget();
}

}  // namespace qm::host
