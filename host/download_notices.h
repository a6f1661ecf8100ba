// Desktop notifications of ended downloads, sent through the program's
// GApplication: "Saved NAME in FOLDER" with an action that shows the file in
// the file manager, and "Could not save NAME" with the reason. Nothing is
// sent while no notification service owns its name on the session bus, so
// GLib never warns about one it cannot reach.
#pragma once

#include <gio/gio.h>

#include <string>

namespace qm::host {

// Adds the action "app.show-download" (its target: the id of a finished
// download in the program's own table) to `application`, and keeps that
// table with the application for its whole life. Call once, on the main
// thread, after the application is registered.
void attach_download_notices(GApplication* application);

// Announces a download saved at `path`, through the default application;
// does nothing when it has no notices attached (a test process).
void announce_download_saved(const std::string& path);

// Announces a download of `name` that failed for `reason`.
void announce_download_failed(const std::string& name, const std::string& reason);

}  // namespace qm::host
