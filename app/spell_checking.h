// The languages the spell checker of text fields uses: those of the user's
// locale.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// From locale names in order of preference (g_get_language_names(): for
// example "de_DE.UTF-8", "de_DE", "de", "C"), the plain language names: "ll"
// or "ll_CC" (a two- or three-letter lowercase language, an optional
// two-letter uppercase region), without codeset or modifier, without "C" and
// "POSIX", each once, in order. `has_dictionary` keeps only the languages a
// dictionary exists for; "en_US" stands in when none is left.
std::vector<std::string> spell_checking_languages(
    const std::vector<std::string_view>& names,
    const std::function<bool(std::string_view)>& has_dictionary);

}  // namespace qm::app
