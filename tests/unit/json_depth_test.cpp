// Nesting a page can send over the message fallback (the command scheme
// reads no body at all): up to the limit it is read as usual, past it the
// message is malformed, whatever its shape or size. Deep inputs once
// overflowed the main thread's stack while the parsed payload was copied.
#include <gtest/gtest.h>

#include <string>

#include "bridge/fallback_message.h"
#include "bridge/json_text.h"

namespace qm::bridge {
namespace {

std::string repeat(std::string_view part, std::size_t count) {
  std::string text;
  text.reserve(part.size() * count);
  for (std::size_t i = 0; i < count; ++i) text.append(part);
  return text;
}

// `levels` objects {"a":…} around 1.
std::string nested_objects(std::size_t levels) {
  return repeat(R"({"a":)", levels) + "1" + repeat("}", levels);
}

std::string nested_arrays(std::size_t levels) {
  return repeat("[", levels) + repeat("]", levels);
}

std::string fallback_text(const std::string& payload) {
  return R"({"cmd":"x","callback":1,"error":2,"payload":)" + payload +
         R"(,"__KILN_INVOKE_KEY__":"no"})";
}

TEST(JsonDepthTest, DeepNestingIsAMalformedMessage) {
  // The fallback message wraps the payload in one more level.
  const std::size_t limit = kMaxJsonDepth;
  struct Row {
    const char* name;
    std::string payload;
    bool accepted;
  };
  const Row rows[] = {
      {"objects at the limit", nested_objects(limit - 1), true},
      {"arrays at the limit", nested_arrays(limit - 1), true},
      {"objects one past the limit", nested_objects(limit), false},
      {"70,000 objects", nested_objects(70000), false},
      {"150,000 arrays", nested_arrays(150000), false},
      {"a million unclosed arrays", repeat("[", 1000000), false},
      {"brackets inside strings do not count",
       "[" + repeat(R"("[{\"[",)", 1000) + nested_arrays(limit - 2) + "]", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<FallbackMessage> message = parse_fallback_message(fallback_text(row.payload));
    ASSERT_EQ(message.ok(), row.accepted) << (message ? "" : message.error().message);
    if (message) {
      // The payload arrives whole.
      EXPECT_EQ(message.value().payload.dump(), nlohmann::json::parse(row.payload).dump());
    } else {
      EXPECT_NE(message.error().message.find("nested deeper than 512 levels"), std::string::npos)
          << message.error().message;
    }
  }
}

TEST(JsonDepthTest, ErrorNamesWhereTheLevelPastTheLimitOpens) {
  // Line 2, then 40 spaces, then the brackets: level 513 opens at column
  // 41 + 512 of line 2.
  std::string text = "\n" + std::string(40, ' ') + nested_arrays(kMaxJsonDepth + 1);
  Result<nlohmann::json> parsed = parse_json(text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message, "JSON nested deeper than 512 levels at line 2, column 553");
}

TEST(JsonDepthTest, OversizedFallbackMessageIsRefusedUnread) {
  std::string text = fallback_text("\"" + std::string(kMaxFallbackMessageBytes, 'a') + "\"");
  Result<FallbackMessage> message = parse_fallback_message(text);
  ASSERT_FALSE(message.ok());
  EXPECT_NE(message.error().message.find("is larger than 64 MiB"), std::string::npos)
      << message.error().message;
}

}  // namespace
}  // namespace qm::bridge
