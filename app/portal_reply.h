// Decoding the desktop settings portal's colour-scheme answers.
//
// The bus glue copies each D-Bus message's arguments into a small tree of
// PortalValue nodes; the decisions below work on that tree only, so they are
// tested without a bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace qm::app {

// One D-Bus value, reduced to what the colour-scheme answers use: unsigned
// 32-bit numbers, strings and variants. Anything else is Other.
struct PortalValue {
  enum class Kind { Uint32, String, Variant, Other };

  Kind kind = Kind::Other;
  std::uint32_t number = 0;          // Uint32
  std::string text;                  // String
  std::vector<PortalValue> content;  // Variant: exactly one element

  static PortalValue uint32(std::uint32_t value);
  static PortalValue string(std::string value);
  static PortalValue variant(PortalValue inner);
  static PortalValue other();
};

inline constexpr std::string_view kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr std::string_view kColorSchemeKey = "color-scheme";

// The theme of a colour-scheme value: after unwrapping variants (real
// portals send the number in one variant, or in two: version 1 of the
// portal's Read wraps its variant result in another), 1 is dark and every
// other unsigned 32-bit number light. Anything without such a number gives
// nothing.
std::optional<Theme> theme_from_value(const PortalValue& value);

// The arguments of a Settings.Read reply: one variant holding the value.
std::optional<Theme> theme_from_read_reply(const std::vector<PortalValue>& arguments);

// The arguments of a Settings.SettingChanged signal: namespace, key, value.
// Only the appearance namespace's colour-scheme key counts.
std::optional<Theme> theme_from_setting_changed(const std::vector<PortalValue>& arguments);

}  // namespace qm::app
