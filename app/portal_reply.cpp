/*
 * Builds PortalValue trees and reads a theme out of them. Read replies and change signals both end
 * in theme_from_value, but a signal first has to pass PortalSignalFilter, which compares its
 * sender with the stored owner. Until an owner has been set, every signal is ignored.
 */
#include "app/portal_reply.h"

#include <utility>

namespace qm::app {

PortalValue PortalValue::uint32(std::uint32_t value) {
  PortalValue result;
  result.kind = Kind::Uint32;
  result.number = value;
  return result;
}

PortalValue PortalValue::string(std::string value) {
  PortalValue result;
  result.kind = Kind::String;
  result.text = std::move(value);
  return result;
}

PortalValue PortalValue::variant(PortalValue inner) {
  PortalValue result;
  result.kind = Kind::Variant;
  // Keeps the one-element rule that theme_from_value checks before it unwraps.
  result.content.push_back(std::move(inner));
  return result;
}

PortalValue PortalValue::other() {
  return PortalValue{};
}

std::optional<Theme> theme_from_value(const PortalValue& value) {
  const PortalValue* current = &value;
  // Unwraps any depth: a variant in a variant holding 1 takes two steps and gives Dark, while 0 or
  // 2 gives Light.
  while (current->kind == PortalValue::Kind::Variant) {
    if (current->content.size() != 1) return std::nullopt;
    current = &current->content.front();
  }
  if (current->kind != PortalValue::Kind::Uint32) return std::nullopt;
  return current->number == 1 ? Theme::Dark : Theme::Light;
}

std::optional<Theme> theme_from_read_reply(const std::vector<PortalValue>& arguments) {
  if (arguments.empty()) return std::nullopt;
  return theme_from_value(arguments.front());
}

std::optional<Theme> theme_from_setting_changed(const std::vector<PortalValue>& arguments) {
  // Guards the indexing below; surplus arguments are ignored.
  if (arguments.size() < 3) return std::nullopt;
  const auto is_string = [](const PortalValue& value, std::string_view text) {
    return value.kind == PortalValue::Kind::String && value.text == text;
  };
  if (!is_string(arguments[0], kAppearanceNamespace) || !is_string(arguments[1], kColorSchemeKey)) {
    return std::nullopt;
  }
  return theme_from_value(arguments[2]);
}

void PortalSignalFilter::on_name_owner_changed(bool from_bus,
                                               const std::vector<PortalValue>& arguments) {
  // Only the bus itself reports ownership; a peer could send the same
  // signal to point us at itself.
  if (!from_bus || arguments.size() < 3) return;
  for (const auto& argument : arguments) {
    if (argument.kind != PortalValue::Kind::String) return;
  }
  if (arguments[0].text != kPortalBusName) return;
  // The new owner is empty when the name is released, which silences signals until another owner
  // appears.
  owner_ = arguments[2].text;
}

std::optional<Theme> PortalSignalFilter::on_setting_changed(
    std::string_view sender, const std::vector<PortalValue>& arguments) const {
  // Without the empty test, an empty sender would equal an absent owner.
  if (owner_.empty() || sender != owner_) return std::nullopt;
  return theme_from_setting_changed(arguments);
}

}  // namespace qm::app
