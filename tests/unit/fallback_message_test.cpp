/*
 * Checks the JSON message fallback in both directions. parse_fallback_message turns a page's text
 * into a FallbackMessage or an error that names the field or position, and to_command_request
 * combines that message with a page address into a CommandRequest. answer_script then turns a
 * request and its answer into JavaScript for the page, where the kind of answer picks which of the
 * request's two ids is called.
 */
#include "bridge/fallback_message.h"
#include "app/permissions.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::bridge {
namespace {

TEST(FallbackMessageTest, ReadsFieldsAndDefaults) {
  // The error id is the largest 32-bit value, so a signed or narrower type would lose it. The
  // unknown field "extra" must not make the message fail.
  Result<FallbackMessage> full = parse_fallback_message(
      R"({"cmd":"plugin:window|start_dragging","callback":1,"error":4294967295,)"
      R"("options":{"headers":{"Kiln-Channel-Id":"7"},"customProtocolIpcBlocked":true},)"
      R"("payload":{"a":[1,2]},"__KILN_INVOKE_KEY__":"key","extra":0})");
  ASSERT_TRUE(full.ok()) << full.error().message;
  EXPECT_EQ(full.value().cmd, "plugin:window|start_dragging");
  EXPECT_EQ(full.value().callback, 1u);
  EXPECT_EQ(full.value().error, 4294967295u);
  EXPECT_EQ(full.value().payload, nlohmann::json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(full.value().headers, (app::HeaderList{{"Kiln-Channel-Id", "7"}}));
  EXPECT_EQ(full.value().invoke_key, "key");

  // Leaving out options gives an empty header list. A payload of null counts as present, while a
  // message with no payload field at all is refused in the next test.
  Result<FallbackMessage> bare = parse_fallback_message(
      R"({"cmd":"x","callback":1,"error":2,"payload":null,"__KILN_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(bare.ok()) << bare.error().message;
  EXPECT_TRUE(bare.value().headers.empty());

  app::CommandRequest request = to_command_request(full.value(), "https://app.quillmere.com/");
  EXPECT_EQ(request.url, "https://app.quillmere.com/");
  EXPECT_EQ(std::get<nlohmann::json>(request.body), full.value().payload);
  EXPECT_EQ(request.headers, full.value().headers);
  EXPECT_EQ(request.invoke_key, "key");
}

TEST(FallbackMessageTest, ErrorsNameTheProblemAndPosition) {
  // Holds the valid tail of a message without its closing brace, so each row that uses it has one
  // bad field only.
  const std::string rest = R"("payload":{},"__KILN_INVOKE_KEY__":"k")";
  struct Row {
    const char* name;
    std::string text;
    std::string expected_part;
  };
  // 4294967296 is one past the largest id and must fail instead of wrapping to 0. In the overflow
  // row the number fills columns 23 to 27 and the error names its last character; fields missing
  // after it are not reported, because the text never finishes parsing.
  const Row rows[] = {
      {"not JSON", "{\"cmd\":", "unexpected end of input"},
      {"not an object", "[1]", "expected a message object at line 1 column 3"},
      {"missing cmd", R"({"callback":1,"error":2,)" + rest + "}", "missing field `cmd` at line 1"},
      {"cmd not text", R"({"cmd":1,"callback":1,"error":2,)" + rest + "}", "field `cmd`"},
      {"missing callback", R"({"cmd":"x","error":2,)" + rest + "}", "missing field `callback`"},
      {"negative callback", R"({"cmd":"x","callback":-1,"error":2,)" + rest + "}",
       "field `callback`"},
      {"callback too big", R"({"cmd":"x","callback":4294967296,"error":2,)" + rest + "}",
       "field `callback`"},
      {"fractional error", R"({"cmd":"x","callback":1,"error":2.5,)" + rest + "}", "field `error`"},
      {"missing payload", R"({"cmd":"x","callback":1,"error":2,"__KILN_INVOKE_KEY__":"k"})",
       "missing field `payload`"},
      {"missing key", R"({"cmd":"x","callback":1,"error":2,"payload":{}})",
       "missing field `__KILN_INVOKE_KEY__`"},
      {"header not text",
       R"({"cmd":"x","callback":1,"error":2,"options":{"headers":{"a":1}},)" + rest + "}",
       "field `options.headers`"},
      {"blocked flag not a boolean",
       R"({"cmd":"x","callback":1,"error":2,"options":{"customProtocolIpcBlocked":1},)" + rest +
           "}",
       "invalid type for field `options.customProtocolIpcBlocked`: expected a boolean"},
      {"number overflow", R"({"cmd":"x","callback":1e999})",
       "number overflow parsing '1e999' at line 1, column 27"},
      {"position counts lines", "{\n\"cmd\":\"x\"\n}", "at line 3 column 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<FallbackMessage> message = parse_fallback_message(row.text);
    // Must be an ASSERT: the next check reads error(), which needs a failed Result. It also ends
    // the whole test, so later rows do not run.
    ASSERT_FALSE(message.ok());
    EXPECT_NE(message.error().message.find(row.expected_part), std::string::npos)
        << message.error().message;
  }
}

TEST(FallbackMessageTest, ScriptsRunTheRightCallback) {
  app::CommandRequest request;
  // The two ids differ so that a script calling the wrong one cannot pass. The error id would
  // print as -1 if it went through a signed 32-bit type.
  request.callback = 11;
  request.error = 4294967295u;
  struct Row {
    const char* name;
    app::CommandAnswer answer;
    std::string script;
  };
  const Row rows[] = {
      {"refusal goes to the error id", app::Failure{app::command_refusal("x")},
       "window.__KILN_INTERNALS__.runCallback(4294967295, \"" + app::command_refusal("x") + "\")"},
      {"quotes and separators escaped", app::Failure{"a\"b\xE2\x80\xA8</script>"},
       R"(window.__KILN_INTERNALS__.runCallback(4294967295, "a\"b\u2028</script>"))"},
      {"success goes to the callback id", app::SuccessJson{"{\"a\": 1}"},
       R"(window.__KILN_INTERNALS__.runCallback(11, {"a":1}))"},
      {"raw success as numbers", app::SuccessRaw{{1, 255}},
       R"(window.__KILN_INTERNALS__.runCallback(11, [1,255]))"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(answer_script(request, row.answer), row.script);
  }
  // The line break must become a backslash and an n, since a JavaScript string in double quotes
  // cannot span lines. Single quotes need no escape there.
  EXPECT_EQ(console_error_script("missing field `cmd`\n'x'"),
            R"(console.error("missing field `cmd`\n'x'"))");
}

}  // namespace
}  // namespace qm::bridge
