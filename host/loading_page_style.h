// The loading page's colours follow the desktop: while GTK draws dark, the
// view's user content manager carries a style sheet that darkens the local
// scheme's pages, and it is taken off again when GTK draws light.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "app/glib_ptr.h"
#include "app/signal.h"

namespace qm::host {

class LoadingPageStyle {
 public:
  // Applies the style sheet that fits GTK's settings now and follows their
  // changes for as long as the returned object lives. Its handlers point
  // at it, so it stays where it was made.
  static std::unique_ptr<LoadingPageStyle> attach(WebKitWebView* view);
  ~LoadingPageStyle();
  LoadingPageStyle(const LoadingPageStyle&) = delete;
  LoadingPageStyle& operator=(const LoadingPageStyle&) = delete;

 private:
  LoadingPageStyle(WebKitWebView* view);
  void update();

  GObjectPtr<GtkSettings> settings_;
  GObjectPtr<WebKitUserContentManager> manager_;
  WebKitUserStyleSheet* dark_sheet_ = nullptr;  // owned; made once
  bool dark_applied_ = false;
  std::vector<Connection> connections_;
};

}  // namespace qm::host
