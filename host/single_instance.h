// One program per user: the GTK application object registered under the
// application identifier, the hand-over of a second start to the running
// instance, and the lock on the website data directories.
//
// A start registers the identifier on the session bus. When another process
// of the same user already owns it, the start sends it an activation, with
// the startup-notification id its launcher gave, and exits; the running
// instance raises its window. A start opened to automation does not take
// part: its WebDriver client needs the process it started, so it runs as an
// instance of its own. Whatever the bus says, no two processes ever use one
// website data directory: a start that finds it locked says so and exits.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "app/config.h"
#include "app/single_instance.h"

namespace qm::host {

// The application object, registered. `unique` makes it take part in the
// hand-over; without a session bus GLib runs it as an instance of its own
// either way. A registration failure is a fatal stop with GLib's text.
GtkApplication* register_application(const std::string& identifier, bool unique);

// When another process owns the identifier, sends it the activation and
// exits the process with status 0; returns otherwise.
void hand_over_if_running(GtkApplication* application);

// The startup-notification id the start being handed over passed, while its
// activation is being handled ("activate"); nothing at any other time.
std::optional<std::string> activation_startup_id(GtkApplication* application);

// Gives up the identifier on the bus, once the last window has closed, so
// that a start during this process's last moments becomes the running
// instance instead of activating one that is going away.
void release_identifier(GtkApplication* application);

// Locks the website data directory of every window the configuration makes,
// for the rest of the process's life. When one is in use by another process,
// or its lock cannot be taken at all, prints one line saying which and why
// and exits with status 1: the start never goes on unlocked.
void lock_website_data(const app::AppConfig& config);

}  // namespace qm::host
