/*
 * Checks how messages from the desktop portal become a light or dark theme, or no theme when they
 * do not fit. Read replies and change signals have their own decoders, fed here with hand-built
 * values. The signal filter adds a question about the sender: it follows who owns the portal's bus
 * name and passes a theme on only when the signal comes from that owner.
 */
#include "app/portal_reply.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::app {
namespace {

using V = PortalValue;

// One decoding case for either decoder. An absent expected theme means the arguments must be
// refused, which is different from light.
struct ValueCase {
  const char* name;
  std::vector<PortalValue> arguments;
  std::optional<Theme> expected;
};

// Read replies: the one argument is the variant from the reply.
TEST(PortalReadReply, DecodesBothShapesAndRefusesOthers) {
  // Only the number 1 is dark; any other unsigned number is light, while a value of another type
  // is refused. The empty variant is built field by field, because the helper used in the other
  // rows wraps a value.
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
  // The arguments are namespace, key and value, in that order. A longer namespace that merely
  // begins with the right one is refused, and so is a list that ends before the value.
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

// Which senders the listener believes, as the portal's owner comes and goes.
TEST(PortalSignalFilter, BelievesOnlyTheCurrentOwnerOfThePortalName) {
  // The same valid dark signal is sent at every step, so only the sender and the known owner can
  // change the result.
  const std::vector<PortalValue> dark = {V::string(std::string(kAppearanceNamespace)),
                                         V::string(std::string(kColorSchemeKey)),
                                         V::variant(V::uint32(1))};
  // Arguments of an owner change: the name, its old owner and its new one. An empty new owner
  // means that nobody holds the name any more.
  const auto owner_changed = [](const char* name, const char* old_owner, const char* new_owner) {
    return std::vector<PortalValue>{V::string(name), V::string(old_owner), V::string(new_owner)};
  };
  // A step changes the filter first and then judges one signal from the given sender.
  struct Step {
    const char* name;
    // Applied before the signal is judged.
    std::function<void(PortalSignalFilter&)> change;
    const char* sender;
    std::optional<Theme> expected;
  };
  // The owner goes from none to ":1.5", then ":1.7" after the restart, then none again. With no
  // owner an empty sender must still be refused, though it would equal an owner stored as an empty
  // text.
  const Step steps[] = {
      {"nobody_owns_the_name_yet", [](PortalSignalFilter&) {}, ":1.5", std::nullopt},
      {"owner_from_get_name_owner", [](PortalSignalFilter& f) { f.set_owner(":1.5"); }, ":1.5",
       Theme::Dark},
      {"another_client", [](PortalSignalFilter&) {}, ":1.9", std::nullopt},
      {"well_known_name_as_sender", [](PortalSignalFilter&) {}, "org.freedesktop.portal.Desktop",
       std::nullopt},
      {"peer_claims_ownership",
       [&](PortalSignalFilter& f) {
         // The false flag makes the filter ignore this change: ":1.9" gets nothing, and the next
         // step shows that ":1.5" is still believed.
         f.on_name_owner_changed(false,
                                 owner_changed("org.freedesktop.portal.Desktop", ":1.5", ":1.9"));
       },
       ":1.9", std::nullopt},
      {"other_name_changes_owner",
       [&](PortalSignalFilter& f) {
         // A change of some other name must leave the portal's owner as it was.
         f.on_name_owner_changed(true, owner_changed("org.example.Other", "", ":1.9"));
       },
       ":1.5", Theme::Dark},
      {"portal_restarts",
       [&](PortalSignalFilter& f) {
         // The new owner replaces the old one, so ":1.5" is refused in the step after this.
         f.on_name_owner_changed(true,
                                 owner_changed("org.freedesktop.portal.Desktop", ":1.5", ":1.7"));
       },
       ":1.7", Theme::Dark},
      {"old_owner_after_restart", [](PortalSignalFilter&) {}, ":1.5", std::nullopt},
      {"portal_gone",
       [&](PortalSignalFilter& f) {
         f.on_name_owner_changed(true, owner_changed("org.freedesktop.portal.Desktop", ":1.7", ""));
       },
       ":1.7", std::nullopt},
      {"empty_sender_while_unowned", [](PortalSignalFilter&) {}, "", std::nullopt},
  };
  // One filter lives through all steps, so they depend on their order and cannot be moved or run
  // alone.
  PortalSignalFilter filter;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(filter);
    EXPECT_EQ(filter.on_setting_changed(step.sender, dark), step.expected);
  }
}

}  // namespace
}  // namespace qm::app
