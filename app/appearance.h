// Whether GTK draws the window dark: the same rule WebKit uses to answer a
// page's prefers-color-scheme, so that what the program styles for a dark
// desktop and what a page's own dark rules see never disagree.
#pragma once

#include <string_view>

namespace qm::app {

// The GTK settings that decide it, as read from GtkSettings and the
// environment.
struct GtkAppearance {
  bool prefer_dark_theme = false;  // "gtk-application-prefer-dark-theme"
  std::string_view theme_name;     // "gtk-theme-name", e.g. "Adwaita-dark"
  std::string_view theme_env;      // $GTK_THEME, e.g. "Adwaita:dark"; empty when unset
};

// Dark when the application prefers the dark variant, when the theme is a
// dark theme by name ("…-dark"), or when $GTK_THEME asks for the dark
// variant ("…:dark").
bool appearance_is_dark(const GtkAppearance& appearance);

}  // namespace qm::app
