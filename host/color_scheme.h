// The desktop's light or dark preference, read from the settings portal on
// the session bus (org.freedesktop.portal.Settings) and followed while the
// program runs.
#pragma once

#include <optional>

#include "app/config.h"
#include "app/result.h"

namespace qm::host {

// Asks the portal once (Read, at most 5,000 ms). Nothing when there is no
// bus, no portal, a time-out or a reply without an unsigned 32-bit value.
std::optional<app::Theme> read_color_scheme();

// Sets GTK's "gtk-application-prefer-dark-theme" for the theme.
void apply_color_scheme(app::Theme theme);

// Opens a private session-bus connection, subscribes to SettingChanged and
// starts the listener thread, which hands changes to the main loop. No bus
// means no watching and no error; a thread that cannot be started is an
// error with the text "failed to spawn thread".
Result<void> start_color_scheme_watch();

}  // namespace qm::host
