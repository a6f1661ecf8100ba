/*
 * Checks the Z85 encoder against known texts, then checks that generated keys have the right
 * length and alphabet and differ from call to call.
 */
#include "app/invoke_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::app {
namespace {

TEST(Z85Test, EncodesKnownGroups) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  // Four bytes are read as one big-endian number and written as five base-85 digits. In the last
  // row 0,0,0,85 is 1 * 85 + 0, hence 00010.
  const Row rows[] = {
      {"reference vector", {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
      {"all zero", {0, 0, 0, 0}, "00000"},
      {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {"empty", {}, ""},
      {"big-endian order", {0, 0, 0, 1, 0, 0, 0, 85}, "0000100010"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(z85_encode(row.bytes), row.text);
  }
}

TEST(InvokeKeyTest, IsTwentyZ85CharactersAndFreshEachTime) {
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  Result<std::string> first = make_invoke_key();
  Result<std::string> second = make_invoke_key();
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_TRUE(second.ok()) << second.error().message;
  // Twenty characters are four groups of five, which stand for 16 bytes.
  EXPECT_EQ(first.value().size(), 20u);
  EXPECT_EQ(first.value().find_first_not_of(alphabet), std::string::npos) << first.value();
  EXPECT_NE(first.value(), second.value());
}

}  // namespace
}  // namespace qm::app
