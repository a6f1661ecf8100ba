/*
 * One dark setting is enough; suffix tests are case-sensitive, so "Adwaita:Dark" alone stays
 * light.
 */
#include "app/appearance.h"

namespace qm::app {

bool appearance_is_dark(const GtkAppearance& appearance) {
  if (appearance.prefer_dark_theme) return true;
  if (appearance.theme_name.ends_with("-dark")) return true;
  return appearance.theme_env.ends_with(":dark");
}

}  // namespace qm::app
