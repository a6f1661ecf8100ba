#include "host/downloads.h"

#include <memory>

#include "app/download_name.h"
#include "app/download_notice.h"
#include "app/glib_ptr.h"
#include "app/load_recovery.h"
#include "app/log.h"
#include "app/signal.h"
#include "app/user_dirs.h"
#include "host/download_notices.h"
#include "host/webview.h"
#include "host/webview_registry.h"

namespace qm::host {
namespace {

constexpr char kAttachedKey[] = "qm-downloads-attached";

static_assert(app::kDownloadErrorNetwork == WEBKIT_DOWNLOAD_ERROR_NETWORK);
static_assert(app::kDownloadErrorCancelledByUser == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
static_assert(app::kDownloadErrorDestination == WEBKIT_DOWNLOAD_ERROR_DESTINATION);
static_assert(app::kGioNotFound == G_IO_ERROR_NOT_FOUND);
static_assert(app::kGioNotDirectory == G_IO_ERROR_NOT_DIRECTORY);
static_assert(app::kGioFilenameTooLong == G_IO_ERROR_FILENAME_TOO_LONG);
static_assert(app::kGioNoSpace == G_IO_ERROR_NO_SPACE);
static_assert(app::kGioPermissionDenied == G_IO_ERROR_PERMISSION_DENIED);
static_assert(app::kGioReadOnly == G_IO_ERROR_READ_ONLY);

// What the handlers of one download share.
struct DownloadState {
  std::string reserved;  // "<name>"; its whole file set was claimed for this download.
  std::string name;      // the file name it was to have, for a notice of its failure
  // Why the program cancelled it itself. Such a cancel is a failure the
  // user hears about: the file they asked for was not saved. A cancel with
  // no reason of the program's is the user's own, and says nothing.
  std::string cancelled_because;
  bool failed = false;
  // Its notices once it has a file: a running download shows itself.
  std::unique_ptr<DownloadNotice> notice;
  // Why it failed, in the words a page of the program's gives.
  std::string ended;
};

// Announces the failure of `name`, in place of its running notice if it has one.
void announce_failed(DownloadState& state, const std::string& name, const std::string& reason) {
  state.ended = app::sent_file_failed_text(name, reason);
  if (state.notice) {
    state.notice->failed(name, reason);
  } else {
    announce_download_failed(name, reason);
  }
}

// Cancels `download` as a failure of the program's, which its notice names.
void cancel_for(WebKitDownload* download, DownloadState& state, std::string reason) {
  state.cancelled_because = std::move(reason);
  webkit_download_cancel(download);
}

// The download's address as a log line may carry it.
std::string logged_address(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return log_text(address != nullptr ? address : "");
}

gboolean decide_destination(WebKitDownload* download, const char* suggested_name,
                            DownloadState& state) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string suggested = suggested_name != nullptr ? suggested_name : "";
  state.name = app::safe_file_name(suggested);
  if (address == nullptr) {
    // Nothing to name the file after. Since the signal is handled without a
    // destination, WebKit would wait for one for ever; cancel instead.
    g_debug("download: cancelled, it has no address");
    cancel_for(download, state, "it has no address");
    return TRUE;
  }

  const app::DownloadDirectory directory = app::download_directory();
  if (directory.configured) {
    // A folder the user named but that is not there yet is made, as a
    // browser makes its download folder; without it every download is lost.
    if (auto made = app::make_download_directory(directory.path); !made) {
      g_warning("no place for download %s: %s", log_text(address).c_str(),
                log_text(made.error().message).c_str());
      cancel_for(download, state, app::download_folder_problem(made.error().code));
      return TRUE;
    }
  }
  Result<std::string> path = app::reserve_download_path(directory.path, suggested, address);
  if (!path) {
    // The download directory cannot take the file (not writable, full, no
    // free name): the machine's side, which the user must hear about.
    g_warning("no place for download %s: %s", log_text(address).c_str(),
              log_text(path.error().message).c_str());
    cancel_for(download, state, app::download_folder_problem(path.error().code));
    return TRUE;
  }
  state.reserved = path.value();
  // The empty files at the destination and beside it were created just now,
  // exclusively, as this download's claims, so WebKit may write over them;
  // it never finds a file, directory or link of someone else's there.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, state.reserved.c_str());
  state.notice = std::make_unique<DownloadNotice>(download, state.reserved);
  g_debug("download: destination %s for %s", log_text(state.reserved).c_str(),
          log_text(address).c_str());
  return TRUE;
}

void download_failed(WebKitDownload* download, const GError* error, DownloadState& state) {
  state.failed = true;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    g_debug("download: cancelled: %s", logged_address(download).c_str());
    if (!state.cancelled_because.empty())
      announce_failed(state, state.name, state.cancelled_because);
    else
      state.ended = app::sent_file_failed_text(state.name, "it was cancelled");
    return;
  }
  g_debug("download: failed: %s: %s", logged_address(download).c_str(),
          log_text(error != nullptr ? error->message : "").c_str());
  // The name it was saved under, when it got one; the suggested one else.
  std::string name = state.name;
  if (!state.reserved.empty()) {
    GCharPtr base(g_filename_display_basename(state.reserved.c_str()));
    name = base.get();
  }
  announce_failed(state, name,
                  app::download_failure_reason(
                      error != nullptr ? g_quark_to_string(error->domain) : "",
                      error != nullptr ? error->code : 0, error != nullptr ? error->message : ""));
}

void download_started(WebKitDownload* download, const WebviewRegistry& webviews) {
  // A download nobody asked for, beyond the one a page may start by
  // itself, is cancelled before it has a destination: nothing is written,
  // and the page hears nothing more than a failed download. A download
  // whose view is gone has nobody to ask it.
  Webview* webview = webviews.find(webkit_download_get_web_view(download));
  if (webview == nullptr || !webview->admit_download(download)) {
    if (webview == nullptr)
      g_debug("download: refused, its view is gone: %s", logged_address(download).c_str());
    webkit_download_cancel(download);
    return;
  }
  // Shared by the handlers of this download; freed with the last of them
  // when the download is finalised.
  auto state = std::make_shared<DownloadState>();
  connect<gboolean(WebKitDownload*, char*)>(
      download, "decide-destination",
      [state](WebKitDownload* d, char* name) { return decide_destination(d, name, *state); })
      .forget();
  // A failure gets a notice (host/download_notices.h); the page hears
  // nothing. WebKit removes the destination and the partial file it wrote
  // when it fails after opening them; a download that fails before that
  // leaves the empty claims, cleared when it finishes.
  connect<void(WebKitDownload*, GError*)>(
      download, "failed",
      [state](WebKitDownload* d, GError* error) { download_failed(d, error, *state); })
      .forget();
  // "finished" follows "failed" as well, so this is the one clean-up. After
  // a download that succeeded, the destination is the download (even an
  // empty one) and only the partial file's backup, a hard link to the
  // empty partial-file claim, is left over.
  connect<void(WebKitDownload*)>(download, "finished", [state, &webviews](WebKitDownload* d) {
    if (!state->reserved.empty()) app::remove_unused_claims(state->reserved, !state->failed);
    if (!state->failed) {
      g_debug("download: finished: %s", log_text(state->reserved).c_str());
      if (state->notice) {
        state->notice->saved();
      } else {
        announce_download_saved(state->reserved);
      }
    }
    if (Webview* webview = webviews.find(webkit_download_get_web_view(d))) {
      webview->download_ended(d, [&saved = *state] {
        if (saved.failed) return saved.ended;
        const auto [name, folder] = saved_name_and_folder(saved.reserved);
        return app::sent_file_saved_text(name, folder);
      });
    }
    // A download the user cancelled from its notice ends here too: the
    // notice goes with it.
    state->notice.reset();
  }).forget();
}

}  // namespace

void attach_downloads(WebKitWebContext* context, const WebviewRegistry& webviews) {
  if (g_object_get_data(G_OBJECT(context), kAttachedKey) != nullptr) return;
  g_object_set_data(G_OBJECT(context), kAttachedKey, GINT_TO_POINTER(1));
  connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started",
      [&webviews](WebKitWebContext*, WebKitDownload* download) {
        download_started(download, webviews);
      })
      .forget();
}

}  // namespace qm::host
