/*
 * Maps labels to webviews it does not own, so an entry must be removed before its webview is
 * destroyed.
 */
#include "host/webview_registry.h"

#include "app/config.h"
#include "host/webview.h"

namespace qm::host {

void WebviewRegistry::add(Webview& webview) {
  webviews_[webview.label()] = &webview;
}

void WebviewRegistry::remove(const Webview& webview) {
  auto found = webviews_.find(webview.label());
  // If a newer webview has taken over this label, the older one's late removal must leave the
  // newer entry alone.
  if (found != webviews_.end() && found->second == &webview) webviews_.erase(found);
}

Webview* WebviewRegistry::find(std::string_view label) const {
  auto found = webviews_.find(label);
  return found == webviews_.end() ? nullptr : found->second;
}

Webview* WebviewRegistry::find(const WebKitWebView* view) const {
  // Otherwise null would match a registered webview whose view() is null.
  if (view == nullptr) return nullptr;
  for (const auto& [label, webview] : webviews_)
    if (webview->view() == view) return webview;
  return nullptr;
}

Webview* WebviewRegistry::main_or_any() const {
  if (Webview* main = find(app::kMainWindowLabel)) return main;
  return webviews_.empty() ? nullptr : webviews_.begin()->second;
}

}  // namespace qm::host
