/*
 * Stores a pointer to a view's load record in the view's GObject data and marks addresses there
 * just before asking WebKit to load or reload. A view without a record still loads, only unmarked.
 */
#include "host/own_loads.h"

namespace qm::host {
namespace {

constexpr const char* kOwnLoadsKey = "qm-own-local-loads";

void mark(WebKitWebView* view, const char* address) {
  auto* loads = static_cast<app::OwnLocalLoads*>(g_object_get_data(G_OBJECT(view), kOwnLoadsKey));
  if (loads != nullptr && address != nullptr) loads->mark(address);
}

}  // namespace

void attach_own_loads(WebKitWebView* view, app::OwnLocalLoads& loads) {
  // No destroy notify is given, so the view never frees the record.
  g_object_set_data(G_OBJECT(view), kOwnLoadsKey, &loads);
}

void detach_own_loads(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kOwnLoadsKey, nullptr);
}

void load_own_uri(WebKitWebView* view, const char* address) {
  mark(view, address);
  webkit_web_view_load_uri(view, address);
}

void reload_own(WebKitWebView* view, bool bypass_cache) {
  mark(view, webkit_web_view_get_uri(view));
  WebKitBackForwardListItem* current =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  // A view that has loaded nothing has no current item.
  if (current != nullptr) mark(view, webkit_back_forward_list_item_get_uri(current));
  if (bypass_cache)
    webkit_web_view_reload_bypass_cache(view);
  else
    webkit_web_view_reload(view);
}

}  // namespace qm::host
