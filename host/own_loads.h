// The program's own loads of its local pages. Only loads started through
// these calls pass a view's rule for the local scheme (app/handover.h), so
// every place that loads or reloads a view on the program's behalf uses
// them instead of calling WebKit itself. `loads` is the view's record
// (Webview owns it).
#pragma once

#include <webkit2/webkit2.h>

#include "app/handover.h"

namespace qm::host {

// webkit_web_view_load_uri, marked as the program's own load.
void load_own_uri(WebKitWebView* view, app::OwnLocalLoads& loads, const char* address);

// webkit_web_view_reload (or its cache-bypassing form), marked as the
// program's own load. A reload goes to the history's current item, which
// while the hosted page is still on its way is the loading page, not the
// address the view reports, so both are marked.
void reload_own(WebKitWebView* view, app::OwnLocalLoads& loads, bool bypass_cache);

}  // namespace qm::host
