// Nesting a page can send on either transport: up to the limit it is read as
// usual, past it the message is malformed, whatever its shape or size. Deep
// inputs once overflowed the main thread's stack while the parsed payload
// was copied.
#include <gtest/gtest.h>

#include <string>

#include "bridge/fallback_message.h"
#include "bridge/ipc_request.h"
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

IpcPost json_post(std::string body) {
  return IpcPost{.path = "/x",
                 .headers = {{"Content-Type", "application/json"},
                             {"Kiln-Invoke-Key", "key"},
                             {"Origin", "kiln://localhost"},
                             {"Kiln-Callback", "1"},
                             {"Kiln-Error", "2"}},
                 .body = std::move(body)};
}

TEST(JsonDepthTest, DeepNestingIsMalformedOnBothTransports) {
  // A command-scheme body is the payload itself; the fallback message wraps
  // the payload in one more level.
  const std::size_t limit = kMaxJsonDepth;
  struct Row {
    const char* name;
    std::string payload;
    bool fallback_accepts;
    bool scheme_accepts;
  };
  const Row rows[] = {
      {"objects at the fallback's limit", nested_objects(limit - 1), true, true},
      {"arrays at the fallback's limit", nested_arrays(limit - 1), true, true},
      {"objects at the scheme's limit", nested_objects(limit), false, true},
      {"arrays past both limits", nested_arrays(limit + 1), false, false},
      {"70,000 objects", nested_objects(70000), false, false},
      {"150,000 arrays", nested_arrays(150000), false, false},
      {"a million unclosed arrays", repeat("[", 1000000), false, false},
      {"brackets inside strings do not count",
       "[" + repeat(R"("[{\"[",)", 1000) + nested_arrays(limit - 2) + "]", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<FallbackMessage> message = parse_fallback_message(fallback_text(row.payload));
    ASSERT_EQ(message.ok(), row.fallback_accepts) << (message ? "" : message.error().message);
    Result<app::CommandRequest> post = parse_ipc_post(json_post(row.payload));
    ASSERT_EQ(post.ok(), row.scheme_accepts) << (post ? "" : post.error().message);
    if (message) {
      // The payload arrives whole on both paths.
      EXPECT_EQ(std::get<nlohmann::json>(post.value().body), message.value().payload);
      EXPECT_EQ(message.value().payload.dump(), nlohmann::json::parse(row.payload).dump());
    } else {
      EXPECT_NE(message.error().message.find("nested deeper than 512 levels"), std::string::npos)
          << message.error().message;
    }
    if (!post) {
      EXPECT_NE(post.error().message.find("nested deeper than 512 levels"), std::string::npos)
          << post.error().message;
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
