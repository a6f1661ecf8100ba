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
#include <utility>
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

inline constexpr std::string_view kPortalBusName = "org.freedesktop.portal.Desktop";

// Decides which SettingChanged signals to believe. Any client on the session
// bus can emit a signal with the portal's interface name, and can even send
// one straight to us past our match rules; only the one that owns the
// portal's bus name speaks for the desktop. The listener feeds it the owner
// (from GetNameOwner at start, then from the bus's NameOwnerChanged) and
// each signal with its sender's unique name.
class PortalSignalFilter {
 public:
  // The portal's current owner; empty when nobody owns the name.
  void set_owner(std::string unique_name) { owner_ = std::move(unique_name); }
  const std::string& owner() const { return owner_; }

  // NameOwnerChanged(name, old_owner, new_owner) from the bus itself
  // (`from_bus`: the message's sender is org.freedesktop.DBus).
  void on_name_owner_changed(bool from_bus, const std::vector<PortalValue>& arguments);

  // The theme a SettingChanged from `sender` sets, or nothing when it is not
  // from the portal or not about the colour scheme.
  std::optional<Theme> on_setting_changed(std::string_view sender,
                                          const std::vector<PortalValue>& arguments) const;

 private:
  std::string owner_;
};

}  // namespace qm::app
