/*
 * Filters locale names down to plain languages that have a dictionary, keeping the caller's order.
 * Shape and repetition are checked before the callback, so it is not asked about malformed names
 * or ones already accepted.
 */
#include "app/spell_checking.h"

#include <algorithm>

namespace qm::app {
namespace {

bool all_in(std::string_view text, char low, char high) {
  return std::all_of(text.begin(), text.end(), [=](char c) { return c >= low && c <= high; });
}

bool is_plain_language(std::string_view name) {
  const std::string_view language = name.substr(0, name.find('_'));
  if (language.size() < 2 || language.size() > 3 || !all_in(language, 'a', 'z')) return false;
  // Equal sizes mean there was no underscore; "de_" is longer than its language and fails below on
  // its empty region.
  if (language.size() == name.size()) return true;
  const std::string_view region = name.substr(language.size() + 1);
  return region.size() == 2 && all_in(region, 'A', 'Z');
}

}  // namespace

std::vector<std::string> spell_checking_languages(
    const std::vector<std::string_view>& names,
    const std::function<bool(std::string_view)>& has_dictionary) {
  std::vector<std::string> languages;
  for (std::string_view name : names) {
    if (!is_plain_language(name)) continue;
    if (std::find(languages.begin(), languages.end(), name) != languages.end()) continue;
    if (!has_dictionary(name)) continue;
    languages.emplace_back(name);
  }
  // The fallback is added without asking `has_dictionary`, so the result is never empty.
  if (languages.empty()) languages.emplace_back("en_US");
  return languages;
}

}  // namespace qm::app
