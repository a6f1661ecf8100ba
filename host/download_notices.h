// Desktop notifications of downloads, sent through the program's
// GApplication: "Saved NAME in FOLDER" with an action that shows the file in
// the file manager, "Could not save NAME" with the reason, one notice for
// the downloads that end close together ("Saved 3 files in ~/Downloads"),
// and, for a download that runs more than a few seconds, a notice of its
// progress with a "Cancel" button, replaced by its end notice. The
// decisions are in app/download_notice*.h and app/download_progress.h.
// Nothing is sent while no notification service owns its name on the
// session bus, so GLib never warns about one it cannot reach.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>

#include "app/download_progress.h"
#include "app/glib_ptr.h"
#include "host/timer.h"

namespace qm::host {

// Adds the actions "app.show-download" (its target: the id of a finished
// download in the program's own table) and "app.cancel-download" (the id of
// a running one) to `application`, and keeps those tables with the
// application for its whole life. Call once, on the main thread, after the
// application is registered.
void attach_download_notices(GApplication* application);

// The name and the folder of the saved file at `path` as a person reads
// them: "~" for the home folder, and a word on why the file is there when
// no download folder is set (app::download_folder_for_people).
std::pair<std::string, std::string> saved_name_and_folder(const std::string& path);

// Announces a download saved at `path`, through the default application,
// in the notice of the downloads saved just before it if they ended less
// than app::kNoticeGroupWindow ago; does nothing when the application has
// no notices attached (a test process).
void announce_download_saved(const std::string& path);

// Announces a download of `name` that failed for `reason`, grouped the
// same way with the failures before it.
void announce_download_failed(const std::string& name, const std::string& reason);

// The notices of one download from the moment it has its file at `path`:
// after app::kRunningNoticeAfter a notice of its progress with a "Cancel"
// button that cancels `download`, updated once a second while it changes.
// Its end goes through saved() or failed(), which replace that notice (or
// announce as above when none was shown); destroyed without either (the
// user's own cancel), it withdraws the notice. Lives no longer than
// `download`, on the main thread.
class DownloadNotice {
 public:
  DownloadNotice(WebKitDownload* download, std::string path);
  DownloadNotice(const DownloadNotice&) = delete;
  DownloadNotice& operator=(const DownloadNotice&) = delete;
  ~DownloadNotice();

  void saved();
  void failed(const std::string& name, const std::string& reason);

 private:
  void tick();
  void end();

  WebKitDownload* download_;
  std::string path_;
  std::string name_;                      // the file's name as a person reads it
  GObjectPtr<GApplication> application_;  // null in a process without notices
  std::string id_;                        // the running notice's notification id
  app::RunningNoticeClock clock_;
  Timer ticker_;
  std::uint32_t cancel_id_ = 0;  // the Cancel button's target, once shown
  bool ended_ = false;
};

}  // namespace qm::host
