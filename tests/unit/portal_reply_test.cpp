#include "app/portal_reply.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using V = PortalValue;

struct ValueCase {
  const char* name;
  std::vector<PortalValue> arguments;
  std::optional<Theme> expected;
};

// Read replies: the one argument is the variant from the reply.
TEST(PortalReadReply, DecodesBothShapesAndRefusesOthers) {
  const ValueCase cases[] = {
      {"dark_in_one_variant", {V::variant(V::uint32(1))}, Theme::Dark},
      {"dark_in_two_variants", {V::variant(V::variant(V::uint32(1)))}, Theme::Dark},
      {"light_in_one_variant", {V::variant(V::uint32(0))}, Theme::Light},
      {"light_in_two_variants", {V::variant(V::variant(V::uint32(0)))}, Theme::Light},
      // "prefer light" (2) and unknown numbers are light, not dark.
      {"prefer_light_is_light", {V::variant(V::variant(V::uint32(2)))}, Theme::Light},
      {"large_number_is_light", {V::variant(V::uint32(0xffffffffu))}, Theme::Light},
      {"string_value", {V::variant(V::variant(V::string("1")))}, std::nullopt},
      {"other_type", {V::variant(V::other())}, std::nullopt},
      {"empty_variant", {PortalValue{V::Kind::Variant, 0, {}, {}}}, std::nullopt},
      {"no_arguments", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(theme_from_read_reply(c.arguments), c.expected);
  }
}

// SettingChanged: namespace and key must match exactly before the value counts.
TEST(PortalSettingChanged, OnlyTheColourSchemeKeyCounts) {
  const std::string ns(kAppearanceNamespace);
  const std::string key(kColorSchemeKey);
  const ValueCase cases[] = {
      {"dark", {V::string(ns), V::string(key), V::variant(V::uint32(1))}, Theme::Dark},
      {"light", {V::string(ns), V::string(key), V::variant(V::uint32(0))}, Theme::Light},
      {"double_wrapped",
       {V::string(ns), V::string(key), V::variant(V::variant(V::uint32(1)))},
       Theme::Dark},
      {"other_key",
       {V::string(ns), V::string("accent-color"), V::variant(V::uint32(1))},
       std::nullopt},
      {"other_namespace",
       {V::string("org.gnome.desktop.interface"), V::string(key), V::variant(V::uint32(1))},
       std::nullopt},
      {"namespace_prefix_only",
       {V::string("org.freedesktop.appearance.x"), V::string(key), V::variant(V::uint32(1))},
       std::nullopt},
      {"key_not_a_string", {V::string(ns), V::uint32(1), V::variant(V::uint32(1))}, std::nullopt},
      {"value_not_u32",
       {V::string(ns), V::string(key), V::variant(V::string("dark"))},
       std::nullopt},
      {"missing_value", {V::string(ns), V::string(key)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(theme_from_setting_changed(c.arguments), c.expected);
  }
}

}  // namespace
}  // namespace qm::app
