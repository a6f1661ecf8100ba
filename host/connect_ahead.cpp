#include "host/connect_ahead.h"

#include "app/glib_ptr.h"

namespace qm::host {

// WebKit opens a connection to an address's origin the moment a view is
// asked to load it, from this process, before the view's web process runs
// or sees the load: the connection is under way some 100 ms before the
// loading page could ask for one, and about when a program that loads the
// hosted address first would have it. No public call opens one without a
// load (webkit_web_context_prefetch_dns sends nothing here), so a view is
// made for the load alone and dropped before the main loop runs again:
// its web process learns of the page only to close it, so the load never
// gets as far as a request, and none of the program's handlers is ever
// connected to it. The view is related to `view`, so that it starts no web
// process of its own and uses the same network session.
void connect_ahead(WebKitWebView* view, const std::string& origin) {
  if (origin.empty()) return;
  auto scout = GObjectPtr<WebKitWebView>::retain(
      WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view)));
  webkit_web_view_load_uri(scout.get(), (origin + "/").c_str());
  g_debug("network: opening a connection to %s ahead of the hand-over", origin.c_str());
}

void look_up_ahead(const std::string& host) {
  if (host.empty()) return;
  // The default resolver keeps itself alive while the lookup runs; the
  // answer comes back to the main context once its loop runs.
  auto resolver = GObjectPtr<GResolver>::adopt(g_resolver_get_default());
  g_resolver_lookup_by_name_async(
      resolver.get(), host.c_str(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GErrorPtr error;
        GList* addresses = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, out(error));
        if (addresses != nullptr) g_resolver_free_addresses(addresses);
      },
      nullptr);
  g_debug("network: looking %s up ahead of the hand-over", host.c_str());
}

}  // namespace qm::host
