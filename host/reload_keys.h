// The keys a window keeps for itself: the reload keys (F5 / Ctrl+R and
// Shift+F5 / Ctrl+Shift+R) and Ctrl+Q, which quits the program.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "app/signal.h"

namespace qm::host {

// Connects the keys on `window`. `view` returns the view to reload, or null
// when the window has none. Ctrl+Q closes every window of the program the
// way their close buttons do. The handler runs before the key reaches the
// view, so a page cannot take these keys away.
[[nodiscard]] Connection attach_window_keys(GtkWidget* window,
                                            std::function<WebKitWebView*()> view);

}  // namespace qm::host
