// The window's actions and the keys that start them: F5 and Ctrl+R reload
// the page, Shift+F5 and Ctrl+Shift+R reload it without the cache, F11
// fills the screen and Escape leaves full screen; the page gets those keys
// first and may keep them. Ctrl+Q quits the program (GNOME's quit key), and
// Alt+Left and Alt+Right (also on the keypad, and the keyboard's Back and
// Forward keys) go back and forward in the view's history: those the window
// keeps, and the page never sees them.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "app/signal.h"

namespace qm::host {

// The group the window actions are inserted under: "win.reload" and so on.
inline constexpr const char* kWindowActionPrefix = "win";

// Gives every window action its keys. Call once, when the application is
// set up: the keys then work in every window of `application` that has the
// actions.
void set_window_action_accels(GtkApplication* application);

// Whether the key `event` presses is one of those of the window action
// `name` ("quit"): while a modal dialog (a page's print dialog) holds the
// window's keys, the window checks itself for the few it must still obey.
bool is_window_action_key(const char* name, const GdkEventKey& event);

class Webview;

// Inserts the window actions into `window`. `webview` returns the webview
// to reload or move in, or null when the window has none (or its page
// closed it); a reload key then calls `reopen`, which opens the page again
// where the window offers to. Quitting closes every window of the program
// the way their close buttons do. The window's key handler gives the keys
// to the page first, as above. The returned connections keep the actions'
// and the key handler; dropping them leaves the actions doing nothing.
[[nodiscard]] std::vector<Connection> add_window_actions(GtkWindow* window,
                                                         const std::function<Webview*()>& webview,
                                                         const std::function<void()>& reopen = {});

}  // namespace qm::host
