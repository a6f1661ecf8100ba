#include "app/appearance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bridge/scripts.h"

namespace qm::app {
namespace {

struct AppearanceCase {
  const char* name;
  GtkAppearance appearance;
  bool dark;
};

TEST(AppearanceIsDark, FollowsThePreferenceTheThemeNameAndGtkTheme) {
  // The two names follow different rules: "Adwaita-dark" is dark as the theme name but light as
  // GTK_THEME, where the variant has to follow a colon, as in "Adwaita:dark". The suffix match is
  // case-sensitive and needs its dash, so "Adwaita-Dark" and "dark" both stay light.
  const AppearanceCase cases[] = {
      {"defaults are light", {false, "Adwaita", ""}, false},
      {"preference", {true, "Adwaita", ""}, true},
      {"dark theme by name", {false, "Adwaita-dark", ""}, true},
      {"preference and dark theme", {true, "Adwaita-dark", ""}, true},
      // Only the suffix names a dark theme, as GTK's own themes name them.
      {"dark inside the name", {false, "Darkish", ""}, false},
      {"dark theme in other case", {false, "Adwaita-Dark", ""}, false},
      {"name is only dark", {false, "dark", ""}, false},
      {"GTK_THEME dark variant", {false, "Adwaita", "Adwaita:dark"}, true},
      {"GTK_THEME names a theme only", {false, "Adwaita", "Adwaita"}, false},
      {"GTK_THEME with a dash", {false, "Adwaita", "Adwaita-dark"}, false},
      {"empty theme name", {false, "", ""}, false},
  };
  for (const AppearanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(appearance_is_dark(c.appearance), c.dark);
  }
}

struct BackgroundCase {
  const char* name;
  ViewBackgroundInput input;
  Rgba background;
};

TEST(ViewBackground, DarkUnderTheProgramsPagesWhiteUnderTheServersTheConfigurationFirst) {
  const Rgba configured{10, 20, 30, 255};
  const Rgba clear{0, 0, 0, 0};
  const BackgroundCase cases[] = {
      {"light desktop, loading page", {false, false, false, {}}, kWebKitBackground},
      {"light desktop, server page", {false, true, false, {}}, kWebKitBackground},
      {"dark desktop, loading page", {true, false, false, {}}, kDarkWindowBackground},
      // A page that sets no background would show its default dark text on
      // the dark colour.
      {"dark desktop, server page", {true, true, false, {}}, kWebKitBackground},
      {"configured colour on a dark desktop", {true, false, false, configured}, configured},
      {"configured colour under a server page", {false, true, false, configured}, configured},
      {"transparent on a dark desktop", {true, false, true, {}}, clear},
      {"transparent wins over a colour", {false, true, true, configured}, clear},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_background(c.input), c.background);
  }
}

// The view's dark colour and the dark loading page's background are one
// colour: a start goes from the view's background to the page without a
// change the eye can see.
TEST(ViewBackground, DarkIsTheDarkLoadingPagesBackground) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", kDarkWindowBackground.r, kDarkWindowBackground.g,
                kDarkWindowBackground.b);
  const std::string sheet = bridge::loading_page_dark_style();
  EXPECT_NE(sheet.find(std::string("background-color: ") + hex + " !important"), std::string::npos)
      << sheet;
}

}  // namespace
}  // namespace qm::app
