// The colours of the program's pages follow the desktop: while GTK draws
// dark, the view's user content manager carries a style sheet that darkens
// the local scheme's pages, and it is taken off again when GTK draws light;
// and the view paints the dark window colour under the program's pages
// (app::view_background), so that neither its first frame nor what a
// resize uncovers before the page's next frame is white.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/config.h"
#include "app/glib_ptr.h"
#include "app/signal.h"

namespace qm::host {

class LoadingPageStyle {
 public:
  // Applies the style sheet that fits GTK's settings now and follows their
  // changes for as long as the returned object lives. Its handlers point
  // at it, so it stays where it was made. `window` says whether the
  // window has a background of its own.
  static std::unique_ptr<LoadingPageStyle> attach(WebKitWebView* view,
                                                  const app::WindowConfig& window);
  ~LoadingPageStyle();
  LoadingPageStyle(const LoadingPageStyle&) = delete;
  LoadingPageStyle& operator=(const LoadingPageStyle&) = delete;

  // A main-frame load committed: `server_page` when it is a page of the
  // server's, not one of the program's (LoadRecovery::shows_server_page).
  void page_committed(bool server_page);

 private:
  LoadingPageStyle(WebKitWebView* view, const app::WindowConfig& window);
  void update();

  WebKitWebView* view_;  // owns this object through its Webview
  GObjectPtr<GtkSettings> settings_;
  GObjectPtr<WebKitUserContentManager> manager_;
  WebKitUserStyleSheet* dark_sheet_ = nullptr;  // owned; made once
  bool dark_applied_ = false;
  bool server_page_ = false;
  bool transparent_ = false;
  std::optional<app::Rgba> configured_;
  std::optional<app::Rgba> background_;  // the view's background, once set
  std::vector<Connection> connections_;
};

}  // namespace qm::host
