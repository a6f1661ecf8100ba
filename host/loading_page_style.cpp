#include "host/loading_page_style.h"

#include <string>

#include "app/appearance.h"
#include "app/main_thread.h"
#include "bridge/scripts.h"
#include "host/environment.h"

// The loading page keeps its compiled-in bytes, which have no dark rules:
// prefers-color-scheme alone would leave it light. WebKit styles a page
// again when a user style sheet is added or removed, so the page already
// shown changes with the desktop as well as every page loaded later. (Where
// pages are not composited, WebKit keeps the last frame on screen while a
// load is on its way, so there the change shows at the page's next paint.)
//
// The sheet applies to the local scheme's loading page only, in the top
// frame: a hosted page is never restyled by the program (kWebPages). The
// error page is loaded at the failed address, so the sheet does not reach
// it; it has dark rules of its own (prefers-color-scheme), which follow the
// same GTK settings.

namespace qm::host {
namespace {

// The GTK settings whose change can turn the theme dark or light
// (app::appearance_is_dark).
constexpr const char* kAppearanceSignals[] = {
    "notify::gtk-application-prefer-dark-theme",
    "notify::gtk-theme-name",
};

bool gtk_is_dark(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  char* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  GCharPtr name(raw_name);
  return app::appearance_is_dark(
      {prefer_dark != FALSE, name ? name.get() : "", environment_value("GTK_THEME").value_or("")});
}

// The pages the sheet never applies to. An allow list of the local scheme
// cannot be written: WebKit's patterns always have a path of at least "/",
// and the loading page's address, "kiln://localhost", has an empty one, so
// "kiln://localhost/*" does not match it. The sheet goes everywhere else
// instead, and its rules match the loading page's own structure only
// (loading_page_dark.css), so a page of another scheme (about:blank, a blob:
// document) that the patterns cannot name is left alone too.
constexpr const char* kWebPages[] = {"http://*/*", "https://*/*", "file:///*", nullptr};

}  // namespace

std::unique_ptr<LoadingPageStyle> LoadingPageStyle::attach(WebKitWebView* view,
                                                           const app::WindowConfig& window) {
  return std::unique_ptr<LoadingPageStyle>(new LoadingPageStyle(view, window));
}

LoadingPageStyle::LoadingPageStyle(WebKitWebView* view, const app::WindowConfig& window)
    : view_(view),
      settings_(GObjectPtr<GtkSettings>::retain(gtk_widget_get_settings(GTK_WIDGET(view)))),
      manager_(GObjectPtr<WebKitUserContentManager>::retain(
          webkit_web_view_get_user_content_manager(view))),
      transparent_(window.transparent),
      configured_(window.backgroundColor) {
  assert_main_thread("LoadingPageStyle");
  dark_sheet_ = webkit_user_style_sheet_new(bridge::loading_page_dark_style().c_str(),
                                            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, kWebPages);
  for (const char* signal : kAppearanceSignals) {
    connections_.push_back(connect<void(GtkSettings*, GParamSpec*)>(
        settings_.get(), signal, [this](GtkSettings*, GParamSpec*) { update(); }));
  }
  update();
}

LoadingPageStyle::~LoadingPageStyle() {
  connections_.clear();
  webkit_user_style_sheet_unref(dark_sheet_);
}

void LoadingPageStyle::page_committed(bool server_page) {
  server_page_ = server_page;
  update();
}

// WebKit paints the view's background colour wherever the page has not
// painted yet: the whole view before the first frame, and the part a
// resize uncovers until the page's frame at the new size comes, which on a
// window that the window manager maximizes at its map is nearly all of it.
// Its own default is white.
void LoadingPageStyle::update() {
  const bool dark = gtk_is_dark(settings_.get());
  const app::Rgba background =
      app::view_background({dark, server_page_, transparent_, configured_});
  if (background != background_) {
    background_ = background;
    const GdkRGBA colour{background.r / 255.0, background.g / 255.0, background.b / 255.0,
                         background.a / 255.0};
    webkit_web_view_set_background_color(view_, &colour);
  }
  if (dark == dark_applied_) return;
  dark_applied_ = dark;
  g_debug("loading page style: %s", dark ? "dark" : "light");
  if (dark)
    webkit_user_content_manager_add_style_sheet(manager_.get(), dark_sheet_);
  else
    webkit_user_content_manager_remove_style_sheet(manager_.get(), dark_sheet_);
}

}  // namespace qm::host
