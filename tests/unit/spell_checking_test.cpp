// Which languages the spell checker of text fields gets from the locale.
#include "app/spell_checking.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using Names = std::vector<std::string_view>;
using Languages = std::vector<std::string>;

// Accepts each language, so that the table below tests the choice of names alone.
bool any_dictionary(std::string_view) {
  return true;
}

// Names in the form of two or three lowercase letters, with an optional underscore and two
// uppercase letters, pass in their given order. "en_USA" fails on its third region letter and
// "en-US" on its hyphen. When nothing is left the answer is en_US.
TEST(SpellCheckingLanguagesTest, TakesThePlainLanguageNamesInOrder) {
  struct Row {
    const char* name;
    Names names;
    Languages languages;
  };
  const Row rows[] = {
      {"glib's list for de_DE.UTF-8",
       {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"},
       {"de_DE", "de"}},
      {"LANGUAGE with several entries",
       {"fr_CA", "fr", "en_GB", "en", "C"},
       {"fr_CA", "fr", "en_GB", "en"}},
      {"modifier and codeset dropped",
       {"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS.UTF-8", "sr_RS", "sr@latin", "sr", "C"},
       {"sr_RS", "sr"}},
      {"three-letter language", {"ast_ES", "ast", "C"}, {"ast_ES", "ast"}},
      {"duplicates kept once, first place", {"pt_BR", "pt", "pt_BR", "pt", "C"}, {"pt_BR", "pt"}},
      {"only C falls back", {"C"}, {"en_US"}},
      {"POSIX falls back", {"POSIX", "C"}, {"en_US"}},
      {"empty list falls back", {}, {"en_US"}},
      {"C.UTF-8 is not a language", {"C.UTF-8", "C"}, {"en_US"}},
      {"malformed names skipped",
       {"", "e", "EN", "en_us", "en_USA", "english", "en_", "_US", "en-US", "nl_NL"},
       {"nl_NL"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(spell_checking_languages(row.names, any_dictionary), row.languages);
  }
}

// A region without a dictionary does not take its language with it: de_CH is refused, yet de is
// still asked about and kept.
TEST(SpellCheckingLanguagesTest, KeepsOnlyLanguagesWithADictionary) {
  const Names names = {"de_CH.UTF-8", "de_CH", "de", "en_GB", "en", "C"};
  std::vector<std::string> asked;
  // Records the questions as well as answering them, so the test can check what was asked and in
  // which order.
  const auto languages = spell_checking_languages(names, [&](std::string_view language) {
    asked.emplace_back(language);
    return language == "de" || language == "en";
  });
  EXPECT_EQ(languages, (Languages{"de", "en"}));
  // Only the plain names are asked about.
  EXPECT_EQ(asked, (Languages{"de_CH", "de", "en_GB", "en"}));

  // The en_US fallback is given even though this callback has just refused everything, so it does
  // not depend on a dictionary being found.
  EXPECT_EQ(spell_checking_languages(names, [](std::string_view) { return false; }),
            Languages{"en_US"});
}

}  // namespace
}  // namespace qm::app
