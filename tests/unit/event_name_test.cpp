/*
 * Checks which event names are accepted, through a yes-or-no function and a validator returning a
 * Result, which must agree on every row.
 */
#include "bridge/event_name.h"

#include <gtest/gtest.h>

namespace qm::bridge {
namespace {

TEST(EventNameTest, AcceptsAlphanumericsAndFourMarks) {
  struct Row {
    const char* name;
    // A view rather than a C string, so that the embedded NUL row can state its length of 3. Built
    // from the pointer alone it would end after the a and pass as a valid name.
    std::string_view event;
    bool valid;
  };
  const Row rows[] = {
      {"empty", "", true},
      {"host event", "kiln://resize", true},
      {"all four marks", "a-b/c:d_e", true},
      {"digits", "event42", true},
      {"non-ASCII letters", "\xC3\xA9v\xC3\xA9nement", true},  // événement
      {"non-ASCII digits", "\xD9\xA3", true},                  // Arabic-Indic three
      {"space", "kiln resize", false},
      {"dot", "kiln.resize", false},
      {"star", "*", false},
      {"emoji", "\xF0\x9F\x98\x80", false},
      {"invalid UTF-8", "ab\xFF", false},
      {"embedded NUL", std::string_view("a\0b", 3), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_valid_event_name(row.event), row.valid);
    Result<void> checked = validate_event_name(row.event);
    EXPECT_EQ(checked.ok(), row.valid);
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().message,
                "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
  }
}

}  // namespace
}  // namespace qm::bridge
