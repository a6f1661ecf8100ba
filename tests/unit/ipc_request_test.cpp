/*
 * Checks how a POST on the command scheme becomes a CommandRequest and how answers go back.
 * parse_ipc_post takes the command from the path and the key, page address and two callback ids
 * from headers, using the rules that parse_u32_header and command_from_path are tested for on
 * their own. It stops at the first bad field, so the order of its checks is part of the contract.
 * The answer functions build a SchemeAnswer whose status, headers and body are compared in full.
 */
#include "bridge/ipc_request.h"
#include "app/permissions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "bridge/ipc_answer.h"

namespace qm::bridge {
namespace {

// Anything that is not a plain decimal number gives nullopt, never a partial value: "12a" is not
// read as 12, and spaces are not trimmed.
TEST(NumericHeaderTest, DecimalWithOptionalPlusWithin32Bits) {
  struct Row {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  // Leading zeros and a single plus are allowed. 4294967295 is the last value that fits;
  // 4294967296 must be refused, as 32-bit arithmetic would wrap it to 0, and the 20-digit row
  // would overflow even 64 bits.
  const Row rows[] = {
      {"7", 7},
      {"+7", 7},
      {"0", 0},
      {"0007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.text + "\"");
    EXPECT_EQ(parse_u32_header(row.text), row.value);
  }
}

TEST(CommandPathTest, DropsFirstCharacterAndPercentDecodes) {
  struct Row {
    const char* name;
    std::string path;
    std::string cmd;
  };
  // An empty path must not be indexed for its first character. Escapes that are not two hex digits
  // stay as written, so %zz and the cut-off %4 survive. %FF decodes to a byte that is never valid
  // UTF-8 and becomes U+FFFD, the bytes EF BF BD. That literal is split because the b after \xBD
  // would be read as another hex digit.
  const Row rows[] = {
      {"module command", "/plugin%3Awindow%7Cstart_dragging", "plugin:window|start_dragging"},
      {"missing path", "", ""},
      {"root", "/", ""},
      {"broken escape kept", "/a%zz%4", "a%zz%4"},
      {"invalid UTF-8 replaced", "/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(command_from_path(row.path), row.cmd);
  }
}

// Returns a fresh post that parses without error, so a row can break one header and know the
// cause. The plus in "+12" and the largest 32-bit error id carry the number rules into the full
// parse.
IpcPost good_post() {
  return IpcPost{
      .path = "/plugin%3Awindow%7Cstart_dragging",
      .headers = {{"Content-Type", "application/json"},
                  {"Kiln-Invoke-Key", "key"},
                  {"Origin", "kiln://localhost"},
                  {"Kiln-Callback", "+12"},
                  {"Kiln-Error", "4294967295"}},
  };
}

// Replaces a header, or only removes it when value is nullopt. The new entry goes to the end, so
// header order changes. Names are compared exactly, so a different letter case would leave the old
// header in place and add a second one.
void set_header(IpcPost& post, std::string_view name, std::optional<std::string> value) {
  std::erase_if(post.headers, [&](const auto& header) { return header.first == name; });
  if (value) post.headers.emplace_back(std::string(name), *value);
}

TEST(IpcPostTest, ReadsEveryField) {
  IpcPost post = good_post();
  post.headers.emplace_back("X-Extra", "1");
  Result<app::CommandRequest> request = parse_ipc_post(post);
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request.value().cmd, "plugin:window|start_dragging");
  EXPECT_EQ(request.value().invoke_key, "key");
  // The request's address comes from the Origin header, not from the path.
  EXPECT_EQ(request.value().url, "kiln://localhost");
  EXPECT_EQ(request.value().callback, 12u);
  EXPECT_EQ(request.value().error, 4294967295u);
  EXPECT_EQ(std::get<nlohmann::json>(request.value().body), nlohmann::json::object());
  // The whole list is passed on in order, including the headers already read into fields and the
  // unknown X-Extra.
  EXPECT_EQ(request.value().headers, post.headers);
}

// The order is content type, invoke key, origin, callback, error, and last whether a body of that
// type is supported. Rows that break two fields pin this order by expecting the message of the
// earlier one.
TEST(IpcPostTest, FailsAtTheFirstBadFieldInOrder) {
  // A control character makes a header present but unreadable, which has its own message, apart
  // from the one for a missing header.
  const std::string bad = "\x01";
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, std::optional<std::string>>> changes;
    std::string error;
  };
  // The content type is judged twice. "json" has no slash and fails at once, while text/xml is a
  // well-formed type and fails only after every header has passed, so a missing Kiln-Error is
  // reported before it.
  const Row rows[] = {
      {"not a MIME type", {{"Content-Type", "json"}}, "unknown content type"},
      {"parameter without value",
       {{"Content-Type", "application/json; charset"}},
       "unknown content type"},
      // The content type is checked before the key, which is missing too.
      {"content type first",
       {{"Content-Type", "json"}, {"Kiln-Invoke-Key", std::nullopt}},
       "unknown content type"},
      {"missing key", {{"Kiln-Invoke-Key", std::nullopt}}, "missing Kiln-Invoke-Key header"},
      {"key not visible",
       {{"Kiln-Invoke-Key", "k" + bad}},
       "Kiln invoke key header value must be a string"},
      {"key before origin",
       {{"Kiln-Invoke-Key", std::nullopt}, {"Origin", std::nullopt}},
       "missing Kiln-Invoke-Key header"},
      {"missing origin", {{"Origin", std::nullopt}}, "missing Origin header"},
      {"origin not visible",
       {{"Origin", "kiln://\xC3\xA9"}},
       "Origin header value must be a string"},
      {"origin null", {{"Origin", "null"}}, "Origin header is not a valid URL"},
      {"origin before callback",
       {{"Origin", "null"}, {"Kiln-Callback", std::nullopt}},
       "Origin header is not a valid URL"},
      {"missing callback", {{"Kiln-Callback", std::nullopt}}, "missing Kiln-Callback header"},
      {"callback not visible",
       {{"Kiln-Callback", "1" + bad}},
       "Kiln callback header value must be a string"},
      {"callback 12a",
       {{"Kiln-Callback", "12a"}},
       "Kiln callback header value must be a numeric string"},
      {"callback empty",
       {{"Kiln-Callback", ""}},
       "Kiln callback header value must be a numeric string"},
      {"callback before error",
       {{"Kiln-Callback", "x"}, {"Kiln-Error", std::nullopt}},
       "Kiln callback header value must be a numeric string"},
      {"missing error", {{"Kiln-Error", std::nullopt}}, "missing Kiln-Error header"},
      {"error not visible", {{"Kiln-Error", bad}}, "Kiln error header value must be a string"},
      {"error too big",
       {{"Kiln-Error", "4294967296"}},
       "Kiln error header value must be a numeric string"},
      {"xml not implemented",
       {{"Content-Type", "text/xml"}},
       "content type text/xml is not implemented"},
      {"error before body",
       {{"Content-Type", "text/xml"}, {"Kiln-Error", std::nullopt}},
       "missing Kiln-Error header"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row so that one row's changes do not reach the next.
    IpcPost post = good_post();
    for (const auto& [name, value] : row.changes) set_header(post, name, value);
    Result<app::CommandRequest> request = parse_ipc_post(post);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error().message, row.error);
  }
}

TEST(IpcPostTest, PayloadIsTheEmptyOneOfItsContentType) {
  // The body is never read: the record carries what an empty body of the
  // content type would be.
  struct Row {
    const char* name;
    std::optional<std::string> content_type;
    app::CommandBody expected;
  };
  using Bytes = std::vector<std::uint8_t>;
  // The type is matched without regard to case or parameters. Unlike the other headers, a
  // Content-Type with an unreadable character is no error: it is treated as absent and gives raw
  // bytes.
  const Row rows[] = {
      {"JSON is {}", "application/json", nlohmann::json::object()},
      {"JSON with charset", "application/json; charset=utf-8", nlohmann::json::object()},
      {"upper-case type", "Application/JSON", nlohmann::json::object()},
      {"raw bytes", "application/octet-stream", Bytes{}},
      {"no content type is raw", std::nullopt, Bytes{}},
      {"unreadable content type is raw", "application/json\x01", Bytes{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IpcPost post = good_post();
    set_header(post, "Content-Type", row.content_type);
    Result<app::CommandRequest> request = parse_ipc_post(post);
    ASSERT_TRUE(request.ok()) << request.error().message;
    // Comparing variants also compares which alternative is held, so empty bytes do not pass for
    // an empty JSON object.
    EXPECT_EQ(request.value().body, row.expected);
  }
}

TEST(IpcAnswerTest, EveryAnswerCarriesCors) {
  struct Row {
    const char* name;
    app::SchemeAnswer answer;
    std::uint16_t status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };
  // A refused command still answers 200; kiln-response tells the page whether it succeeded, and
  // the refusal text is sent as a quoted JSON string. Status 500 is kept for requests that could
  // not be read as a command.
  const Row rows[] = {
      {"options", options_answer(), 200, {{"access-control-allow-headers", "*"}}, ""},
      {"other method",
       method_not_allowed_answer(),
       405,
       {{"content-type", "text/plain"}},
       "only POST and OPTIONS are allowed"},
      {"transport error",
       transport_error_answer("missing Origin header"),
       500,
       {{"content-type", "text/plain"}},
       "missing Origin header"},
      {"refusal",
       command_answer(app::Failure{app::command_refusal("x")}),
       200,
       {{"kiln-response", "error"}, {"content-type", "application/json"}},
       nlohmann::json(app::command_refusal("x")).dump()},
      {"JSON success",
       command_answer(app::SuccessJson{"{\"a\":1}"}),
       200,
       {{"kiln-response", "ok"}, {"content-type", "application/json"}},
       "{\"a\":1}"},
      {"raw success",
       command_answer(app::SuccessRaw{{1, 2}}),
       200,
       {{"kiln-response", "ok"}, {"content-type", "application/octet-stream"}},
       "\x01\x02"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.answer.status, row.status);
    EXPECT_EQ(row.answer.body, row.body);
    // The two shared headers come after the answer's own. The lists are compared in order, so
    // adding them first would fail every row.
    auto expected = row.headers;
    expected.emplace_back("access-control-allow-origin", "*");
    expected.emplace_back("access-control-expose-headers", "Kiln-Response");
    EXPECT_EQ(row.answer.headers, expected);
  }
}

}  // namespace
}  // namespace qm::bridge
