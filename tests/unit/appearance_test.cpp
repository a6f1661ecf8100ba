/*
 * Checks how the dark preference, the theme name and the GTK_THEME value combine into one dark or
 * light answer, with one table row for each combination.
 */
#include "app/appearance.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qm::app
