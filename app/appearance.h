// Whether GTK draws the window dark: the same rule WebKit uses to answer a
// page's prefers-color-scheme, so that what the program styles for a dark
// desktop and what a page's own dark rules see never disagree. And the
// colour a view paints under its page, which follows the same rule.
#pragma once

#include <optional>
#include <string_view>

#include "app/config.h"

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

// What GTK's dark theme (Adwaita's) paints a window with, and the program's
// pages on a dark desktop (bridge/scripts/loading_page_dark.css).
inline constexpr Rgba kDarkWindowBackground{0x35, 0x35, 0x35, 0xff};
// WebKit's own background for a view: opaque white.
inline constexpr Rgba kWebKitBackground{0xff, 0xff, 0xff, 0xff};

// What decides the colour a view paints where its page has painted
// nothing: before the page's first frame, in what a resize uncovers before
// the page's frame at the new size (a window the window manager maximizes
// right after its map), and under a page without a background of its own.
struct ViewBackgroundInput {
  bool dark = false;               // appearance_is_dark
  bool server_page = false;        // a page of the server's committed last
  bool transparent = false;        // the window's configuration asks for it
  std::optional<Rgba> configured;  // the window's configured background
};

// The configuration's choice first (transparent, then its colour). On a
// dark desktop the program's own pages (the blank view before the first
// load, the loading page, the error page) stand on the dark window
// colour, so no frame of a start is lighter than the desktop. A page of the
// server's gets WebKit's white, as in a browser: a page that sets no
// background and no colour scheme of its own has dark text.
Rgba view_background(const ViewBackgroundInput& input);

}  // namespace qm::app
