// The reload keys on a window: F5 / Ctrl+R and Shift+F5 / Ctrl+Shift+R.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "app/signal.h"

namespace qm::host {

// Connects the keys on `window`. `view` returns the view to reload, or null
// when the window has none. The handler runs before the key reaches the
// view, so a page cannot take the reload keys away.
[[nodiscard]] Connection attach_reload_keys(GtkWidget* window,
                                            std::function<WebKitWebView*()> view);

}  // namespace qm::host
