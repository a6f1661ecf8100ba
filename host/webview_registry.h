// The live webviews of the run, by label. Scheme requests, answers that come
// back later and automation sessions find their webview here.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qm::host {

class Webview;

class WebviewRegistry {
 public:
  // A webview adds itself once its view exists and removes itself when the
  // view is destroyed or the webview object goes away.
  void add(Webview& webview);
  void remove(const Webview& webview);

  Webview* find(std::string_view label) const;
  // The webview whose view is `view`; null for a view of no live webview.
  Webview* find(const WebKitWebView* view) const;
  // Window `main`'s webview, or else the live webview first by label.
  Webview* main_or_any() const;

 private:
  std::map<std::string, Webview*, std::less<>> webviews_;
};

}  // namespace qm::host
