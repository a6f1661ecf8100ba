// The loading page's colours follow GTK's settings, in the page already on
// screen: dark while GTK prefers its dark variant or runs a dark theme, its
// own light grey otherwise, and back again each time they change; the view
// paints the same dark colour, or WebKit's white, under it.
#include <cmath>
#include <string>

#include "host/webview.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

// The GTK settings are the process's; each test leaves them as it found
// them.
class LoadingPageStyleTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    settings_ = gtk_settings_get_default();
    ASSERT_NE(settings_, nullptr);
    char* name = nullptr;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark_, "gtk-theme-name",
                 &name, nullptr);
    theme_name_.reset(name);
  }

  void TearDown() override {
    if (settings_ != nullptr)
      g_object_set(settings_, "gtk-application-prefer-dark-theme", prefer_dark_, "gtk-theme-name",
                   theme_name_.get(), nullptr);
    HostTest::TearDown();
  }

  GtkSettings* settings_ = nullptr;
  gboolean prefer_dark_ = FALSE;
  GCharPtr theme_name_;
};

constexpr const char* kLightBackground = "rgb(245, 245, 245)";
constexpr const char* kLightText = "rgb(102, 102, 102)";
constexpr const char* kDarkBackground = "rgb(53, 53, 53)";
constexpr const char* kDarkText = "rgb(192, 192, 192)";

struct StyleCase {
  const char* name;
  gboolean prefer_dark;
  const char* theme_name;
  const char* background;
  const char* text;
};

TEST_F(LoadingPageStyleTest, ThePageShownFollowsEveryChangeOfGtksSettings) {
  g_object_set(settings_, "gtk-application-prefer-dark-theme", FALSE, "gtk-theme-name", "Adwaita",
               nullptr);
  auto made =
      Webview::create(new_window_box(), app::WindowConfig::with_label("main"), environment());
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Webview> webview = std::move(made).value();
  WebKitWebView* view = webview->view();
  ASSERT_TRUE(wait_for_load(record_loads(view)));
  ASSERT_STREQ(webkit_web_view_get_uri(view), "kiln://localhost");
  // The style's hold on the view's user content keeps nothing alive.
  expect_finalized(view, "the view");
  expect_finalized(webkit_web_view_get_user_content_manager(view), "the view's user content");

  // In order: each row changes the settings the row before left.
  const StyleCase cases[] = {
      {"light at start", FALSE, "Adwaita", kLightBackground, kLightText},
      {"dark variant preferred", TRUE, "Adwaita", kDarkBackground, kDarkText},
      {"light again", FALSE, "Adwaita", kLightBackground, kLightText},
      {"dark theme by name", FALSE, "Adwaita-dark", kDarkBackground, kDarkText},
      {"dark theme and preference", TRUE, "Adwaita-dark", kDarkBackground, kDarkText},
      {"preference off, theme still dark", FALSE, "Adwaita-dark", kDarkBackground, kDarkText},
      {"light theme", FALSE, "Adwaita", kLightBackground, kLightText},
  };
  const std::string style =
      "const body = getComputedStyle(document.body).backgroundColor;"
      "const text = getComputedStyle(document.querySelector('.loading')).color;"
      "return body + ' / ' + text;";
  gboolean prefer_dark = FALSE;
  std::string theme_name = "Adwaita";
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only what the row changes is set, so that each setting is seen to be
    // followed on its own.
    if (c.prefer_dark != prefer_dark)
      g_object_set(settings_, "gtk-application-prefer-dark-theme", c.prefer_dark, nullptr);
    if (c.theme_name != theme_name)
      g_object_set(settings_, "gtk-theme-name", c.theme_name, nullptr);
    prefer_dark = c.prefer_dark;
    theme_name = c.theme_name;
    const std::string want = std::string("\"") + c.background + " / " + c.text + "\"";
    std::string seen;
    EXPECT_TRUE(wait_until(
        [&] {
          seen = run_async(view, style);
          return seen == want;
        },
        kScriptBound, "the page's colours"))
        << "last seen " << seen << ", want " << want;
    // Under the page, the view paints the colour its page has: a resize
    // uncovers it before the page's next frame.
    GdkRGBA under{};
    webkit_web_view_get_background_color(view, &under);
    const bool dark = std::string(c.background) == kDarkBackground;
    EXPECT_EQ(std::lround(under.red * 255), dark ? 53 : 255);
    EXPECT_EQ(std::lround(under.blue * 255), dark ? 53 : 255);
    EXPECT_EQ(under.alpha, 1.0);
  }
}

}  // namespace
}  // namespace qm::host::test
