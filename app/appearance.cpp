#include "app/appearance.h"

namespace qm::app {

bool appearance_is_dark(const GtkAppearance& appearance) {
  if (appearance.prefer_dark_theme) return true;
  if (appearance.theme_name.ends_with("-dark")) return true;
  return appearance.theme_env.ends_with(":dark");
}

Rgba view_background(const ViewBackgroundInput& input) {
  if (input.transparent) return Rgba{0, 0, 0, 0};
  if (input.configured) return *input.configured;
  if (input.dark && !input.server_page) return kDarkWindowBackground;
  return kWebKitBackground;
}

}  // namespace qm::app
