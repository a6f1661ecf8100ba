/*
 * Records each address in `loads` before asking WebKit to load it, so the mark is already there
 * when the load comes to be judged.
 */
#include "host/own_loads.h"

namespace qm::host {
namespace {

void mark(app::OwnLocalLoads& loads, const char* address) {
  // A view that has loaded nothing reports a null address, which leaves nothing to mark.
  if (address != nullptr) loads.mark(address);
}

}  // namespace

void load_own_uri(WebKitWebView* view, app::OwnLocalLoads& loads, const char* address) {
  mark(loads, address);
  webkit_web_view_load_uri(view, address);
}

void reload_own(WebKitWebView* view, app::OwnLocalLoads& loads, bool bypass_cache) {
  mark(loads, webkit_web_view_get_uri(view));
  WebKitBackForwardListItem* current =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  // The history has no current item while it is empty.
  if (current != nullptr) mark(loads, webkit_back_forward_list_item_get_uri(current));
  if (bypass_cache)
    webkit_web_view_reload_bypass_cache(view);
  else
    webkit_web_view_reload(view);
}

}  // namespace qm::host
