#include "app/permissions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/modules.h"
#include "tests/unit/log_capture.h"

namespace qm::app {
namespace {

// The wrong keys further down are near misses of this text: one letter in another case, one
// character more and one fewer.
constexpr const char* kKey = "0123456789abcdefghij";
constexpr const char* kLocalPage = "kiln://localhost/index.html";
constexpr const char* kRemotePage = "https://app.quillmere.com/notes";

// A name without the exact prefix yields empty parts, so callers must keep the full text to know
// which application command was meant.
TEST(CommandNameTest, SplitsAtPrefixAndBars) {
  struct Row {
    const char* name;
    const char* text;
    CommandName split;
  };
  // In "plugin:a|b|c" the module ends at the first bar and the command at the second, so "c" is
  // lost. Different texts can therefore split alike, which is why the gate test below also tries a
  // fetch command with a third part.
  const Row rows[] = {
      {"module command", "plugin:window|start_dragging", {true, "window", "start_dragging"}},
      {"prefix alone", "plugin:", {true, "", ""}},
      {"no bar", "plugin:window", {true, "window", ""}},
      {"second bar ends the command", "plugin:a|b|c", {true, "a", "b"}},
      {"empty module", "plugin:|fetch", {true, "", "fetch"}},
      {"application command", "greet", {false, "", ""}},
      {"prefix case matters", "Plugin:window|x", {false, "", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(split_command_name(row.text), row.split);
  }
}

// A local scheme makes a URL local whatever its host or path. The whole scheme is compared, so
// "kilns" does not pass for "kiln", and loopback addresses over http are remote like any other
// site. Text that is no URL falls to remote, the stricter side.
TEST(OriginTest, LocalOnlyForOwnSchemes) {
  const std::vector<std::string> schemes = {"kiln", "ipc"};
  struct Row {
    const char* name;
    const char* url;
    Origin::Kind kind;
  };
  const Row rows[] = {
      {"local content root", "kiln://localhost", Origin::Kind::Local},
      {"local content, any path", "kiln://localhost/a/b?c#d", Origin::Kind::Local},
      {"local scheme, other host", "kiln://elsewhere/", Origin::Kind::Local},
      {"command scheme", "ipc://localhost/x", Origin::Kind::Local},
      {"hosted application", kRemotePage, Origin::Kind::Remote},
      {"loopback http", "http://127.0.0.1:47311/", Origin::Kind::Remote},
      {"localhost over http", "http://localhost/", Origin::Kind::Remote},
      {"scheme named like ours", "kilns://localhost/", Origin::Kind::Remote},
      {"not a URL", "null", Origin::Kind::Remote},
      {"blank page", "about:blank", Origin::Kind::Remote},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both addresses are the same here, so a row can be local only through that address or the
    // scheme list.
    Origin origin = judge_origin(row.url, "kiln://localhost", "kiln://localhost", schemes);
    EXPECT_EQ(origin.kind, row.kind);
    // The judged origin keeps the URL as given, path and query included, even when it is not a
    // valid URL.
    EXPECT_EQ(origin.url, row.url);
  }
}

TEST(OriginTest, ApplicationAddressComparesSchemeHostAndPort) {
  // With a development server the application address differs from the
  // local content address; only an exact scheme, host and port match counts.
  const std::vector<std::string> none;
  // The scheme list is empty, so only the two addresses can make a URL local. Port 1420 matches
  // and 1421 does not.
  EXPECT_EQ(
      judge_origin("http://localhost:1420/x", "kiln://localhost", "http://localhost:1420", none)
          .kind,
      Origin::Kind::Local);
  EXPECT_EQ(
      judge_origin("http://localhost:1421/x", "kiln://localhost", "http://localhost:1420", none)
          .kind,
      Origin::Kind::Remote);
  // A URL without a port stands for its scheme's default, so plain http equals an address that
  // spells out port 80.
  EXPECT_EQ(judge_origin("http://localhost/", "kiln://localhost", "http://localhost:80", none).kind,
            Origin::Kind::Local);
}

// A pattern without a path matches every path, while one with a path limits it. Hosts compare
// without regard to case.
TEST(UrlPatternTest, MatchesSchemeHostPortAndPath) {
  struct Row {
    const char* name;
    const char* pattern;
    const char* url;
    bool matches;
  };
  // The wildcard in "*.quillmere.com" stands before a dot that must be present, so the bare domain
  // fails. A pattern without a port does not match a URL on port 47311; that takes the same number
  // or "*".
  const Row rows[] = {
      {"exact host, any path", "https://app.quillmere.com", kRemotePage, true},
      {"host wildcard", "https://*.quillmere.com", kRemotePage, true},
      {"wildcard needs the dot", "https://*.quillmere.com", "https://quillmere.com/", false},
      {"other scheme", "http://app.quillmere.com", kRemotePage, false},
      {"explicit port", "http://127.0.0.1:47311", "http://127.0.0.1:47311/", true},
      {"port differs", "http://127.0.0.1:47311", "http://127.0.0.1:47312/", false},
      {"no port given matches only none", "http://127.0.0.1", "http://127.0.0.1:47311/", false},
      {"port wildcard", "http://127.0.0.1:*", "http://127.0.0.1:47311/", true},
      {"path prefix", "https://app.quillmere.com/notes/*", "https://app.quillmere.com/notes/1",
       true},
      {"path outside", "https://app.quillmere.com/notes/*", "https://app.quillmere.com/admin",
       false},
      {"host case", "https://APP.quillmere.com", "https://app.QUILLMERE.com/", true},
      {"not a URL", "https://*", "not a url", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<UrlPattern> pattern = UrlPattern::compile(row.pattern);
    // Stops the test on a pattern that did not compile, because its value is read on the next
    // line.
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    EXPECT_EQ(pattern.value().matches(row.url), row.matches);
  }
  // A pattern needs both a scheme and a host; compiling reports an error when either is absent.
  EXPECT_FALSE(UrlPattern::compile("app.quillmere.com").ok());
  EXPECT_FALSE(UrlPattern::compile("https://").ok());
}

// Runs the gate and records what it answered.
struct GateRun {
  // A refusal counts as handled, because the page gets a failure answer. Only a dropped request
  // goes unanswered.
  GateOutcome outcome;
  std::optional<CommandAnswer> answer;
  // Counted because the stored answer holds just the last one and would hide a second reply.
  int answers = 0;
  std::string module_command;  // what a test module received
};

// Holds the modules that every gate in a test uses, and the trace they leave when a command
// reaches them.
class GateTest : public ::testing::Test {
 protected:
  // The channel module answers with a failure of its own, so its text tells a command that got
  // through from one the gate refused.
  GateTest() {
    register_builtin_modules(modules_);
    modules_.add(recording_module("__KILN_CHANNEL__", Failure{"data not found"}));
    modules_.add(recording_module("test", SuccessJson{"null"}));
  }

  // A module that records "<name>:<command>" for every command it gets and
  // answers each with `answer`.
  Module recording_module(const std::string& name, const CommandAnswer& answer) {
    // The handler lives on in the registry, so it copies the name and the answer. It reaches the
    // fixture through a plain pointer, so the module must not be called after the fixture is gone.
    return Module{
        .name = name,
        .handler =
            [this, name, answer](const CommandRequest&, std::string_view command, AnswerFn reply) {
              reached_ = name + ":" + std::string(command);
              reply(answer);
            },
        .initialise = {}};
  }

  // Sends one request through a new gate, so no gate state carries over between rows. The reply
  // callback refers to a local variable and must therefore run before this method returns; the
  // recording modules reply within the call.
  GateRun run(const PermissionTables& tables, const std::string& cmd, const std::string& url,
              const std::string& key = kKey, CallerLabels caller = {"main", "main"}) {
    CommandGate gate(GateSettings{.invoke_key = kKey}, tables, modules_);
    CommandRequest request;
    request.cmd = cmd;
    request.url = url;
    request.invoke_key = key;
    GateRun result{};
    // Cleared first, or a refused command would seem to have reached the module of the run before.
    reached_.clear();
    result.outcome = gate.handle(request, caller, [&result](CommandAnswer answer) {
      result.answer = std::move(answer);
      ++result.answers;
    });
    result.module_command = reached_;
    return result;
  }

  // Gives a marker text when there is no answer or it is a success, so that a comparison fails
  // with a readable message instead of throwing. A failure's value is JSON and must hold a string.
  static std::string failure_text(const GateRun& run) {
    if (!run.answer || !std::holds_alternative<Failure>(*run.answer)) return "<not a failure>";
    return std::get<Failure>(*run.answer).value.get<std::string>();
  }

  ModuleRegistry modules_;
  // Written as "<name>:<command>" by a recording module; empty when none was reached.
  std::string reached_;
};

TEST_F(GateTest, CompiledTablesRefuseEverythingButTheFetchCommand) {
  const PermissionTables tables = compiled_permission_tables();
  struct Row {
    const char* name;
    std::string cmd;
    const char* url;
    std::string answer;
  };
  const Row rows[] = {
      {"local module command", "plugin:window|internal_toggle_maximize", kLocalPage,
       command_refusal("plugin:window|internal_toggle_maximize")},
      {"local application command", "greet", kLocalPage, "Command greet not found"},
      {"remote module command", "plugin:window|start_dragging", kRemotePage,
       command_refusal("plugin:window|start_dragging")},
      {"remote application command", "greet", kRemotePage, command_refusal("greet")},
      {"prefix alone", "plugin:", kLocalPage, command_refusal("plugin:")},
      {"module without bar", "plugin:window", kRemotePage, command_refusal("plugin:window")},
      {"event listen", "plugin:event|listen", kRemotePage, command_refusal("plugin:event|listen")},
      {"fetch, local", "plugin:__KILN_CHANNEL__|fetch", kLocalPage, "data not found"},
      {"fetch, remote", "plugin:__KILN_CHANNEL__|fetch", kRemotePage, "data not found"},
      {"fetch with suffix", "plugin:__KILN_CHANNEL__|fetch2", kLocalPage,
       command_refusal("plugin:__KILN_CHANNEL__|fetch2")},
      {"fetch, one letter changed", "plugin:__KILN_CHANNEL__|Fetch", kRemotePage,
       command_refusal("plugin:__KILN_CHANNEL__|Fetch")},
      {"fetch with a third part", "plugin:__KILN_CHANNEL__|fetch|x", kRemotePage,
       command_refusal("plugin:__KILN_CHANNEL__|fetch|x")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GateRun result = run(tables, row.cmd, row.url);
    EXPECT_EQ(result.outcome, GateOutcome::Handled);
    EXPECT_EQ(result.answers, 1);
    EXPECT_EQ(failure_text(result), row.answer);
  }
}

// Uses the fetch command from a local page, which the compiled tables allow, so the key alone can
// cause the drop.
TEST_F(GateTest, WrongInvokeKeyIsDroppedBeforeAnythingElse) {
  const PermissionTables tables = compiled_permission_tables();
  const std::string wrong_keys[] = {"", "0123456789abcdefghiJ", "0123456789abcdefghij0",
                                    "0123456789abcdefghi"};
  for (const std::string& key : wrong_keys) {
    SCOPED_TRACE(key);
    qm::testing::LogCapture log;
    GateRun result = run(tables, "plugin:__KILN_CHANNEL__|fetch", kLocalPage, key);
    EXPECT_EQ(result.outcome, GateOutcome::Dropped);
    EXPECT_EQ(result.answers, 0);
    EXPECT_TRUE(result.module_command.empty());
    // A page sends these: a message, never a warning, which
    // G_DEBUG=fatal-warnings would turn into an abort.
    ASSERT_EQ(log.lines().size(), 1u);
    const qm::testing::LogCapture::Line& line = log.lines()[0];
    EXPECT_EQ(line.level, G_LOG_LEVEL_MESSAGE);
    // Neither the real key nor the one sent may appear in the log.
    EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
    // An empty text is found at position 0 of any line, so the search would fail for the empty key
    // whatever was logged.
    if (!key.empty()) {
      EXPECT_EQ(line.text.find(key), std::string::npos) << line.text;
    }
  }
}

// The message fallback refuses a text that cannot hold the key before it is
// parsed; the drops count with the gate's other drops.
TEST_F(GateTest, TextWithoutTheKeyIsDroppedUnparsed) {
  CommandGate gate(GateSettings{.invoke_key = kKey}, compiled_permission_tables(), modules_);
  struct Row {
    const char* name;
    std::string text;
    GateOutcome outcome;
  };
  const Row rows[] = {
      {"the bridge's message",
       R"({"cmd":"x","callback":1,"error":2,"payload":{},"__KILN_INVOKE_KEY__":"0123456789abcdefghij"})",
       GateOutcome::Handled},
      {"the key anywhere, even malformed", "[[[0123456789abcdefghij", GateOutcome::Handled},
      {"empty", "", GateOutcome::Dropped},
      {"a wrong key", R"({"__KILN_INVOKE_KEY__":"no"})", GateOutcome::Dropped},
      {"the key less its last character", "{0123456789abcdefghi}", GateOutcome::Dropped},
      {"the key with one letter changed", "x123456789abcdefghij", GateOutcome::Dropped},
      {"the key split by an escape", R"(01234\u56789abcdefghij)", GateOutcome::Dropped},
      {"a long text without it", std::string(std::size_t{1} << 20, 'a'), GateOutcome::Dropped},
      {"the key's first character over and over", std::string(std::size_t{1} << 20, '0'),
       GateOutcome::Dropped},
      {"the key at the very end of a long text", std::string(std::size_t{1} << 20, '0') + kKey,
       GateOutcome::Handled},
  };
  qm::testing::LogCapture log;
  int dropped = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(gate.check_text_holds_invoke_key(row.text), row.outcome);
    if (row.outcome == GateOutcome::Dropped) ++dropped;
  }
  // The first drop and the tenth get a line; there are fewer than ten here.
  ASSERT_GE(dropped, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text.find(kKey), std::string::npos);
  // A wrong-key request after them is counted on from the same count.
  for (int i = dropped; i < 9; ++i) EXPECT_EQ(gate.check_invoke_key("no"), GateOutcome::Dropped);
  EXPECT_EQ(gate.check_text_holds_invoke_key("no"), GateOutcome::Dropped);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].text.find("dropped 10 "), std::string::npos) << log.lines()[1].text;

  // A gate made without a key lets no text through.
  CommandGate keyless(GateSettings{.invoke_key = ""}, compiled_permission_tables(), modules_);
  EXPECT_EQ(keyless.check_text_holds_invoke_key("anything"), GateOutcome::Dropped);
}

// An entry without a URL pattern applies to local pages only.
PermissionEntry local_entry(std::vector<std::string> windows, std::vector<std::string> webviews) {
  return PermissionEntry{std::nullopt, std::move(windows), std::move(webviews), std::nullopt};
}

// Applies to remote pages whose URL matches. The pattern must compile, since its result is taken
// unchecked.
PermissionEntry remote_entry(const char* pattern, std::vector<std::string> windows) {
  return PermissionEntry{
      UrlPattern::compile(pattern).value(), std::move(windows), {}, std::nullopt};
}

TEST_F(GateTest, FilledTablesAllowDenyAndMatchLabels) {
  struct Row {
    const char* name;
    PermissionTables tables;
    std::string cmd;
    const char* url;
    CallerLabels caller;
    std::string reached;  // empty: refused
  };
  auto allow = [](std::string cmd, std::vector<PermissionEntry> entries) {
    PermissionTables tables;
    tables.allowed[cmd] = std::move(entries);
    return tables;
  };
  PermissionTables allow_then_deny = allow("plugin:test|go", {local_entry({"*"}, {})});
  allow_then_deny.denied["plugin:test|go"] = {local_entry({}, {})};
  PermissionTables deny_remote_only = allow("plugin:test|go", {local_entry({"*"}, {})});
  deny_remote_only.denied["plugin:test|go"] = {remote_entry("https://*", {})};
  PermissionTables own_manifest;
  own_manifest.own_manifest = true;

  const Row rows[] = {
      {"local entry, window glob",
       allow("plugin:test|go", {local_entry({"ma*"}, {})}),
       "plugin:test|go",
       kLocalPage,
       {"main", "main"},
       "test:go"},
      {"local entry, webview glob",
       allow("plugin:test|go", {local_entry({}, {"m?in"})}),
       "plugin:test|go",
       kLocalPage,
       {"other", "main"},
       "test:go"},
      {"no label matches",
       allow("plugin:test|go", {local_entry({"settings"}, {"settings"})}),
       "plugin:test|go",
       kLocalPage,
       {"main", "main"},
       ""},
      {"local entry, remote page",
       allow("plugin:test|go", {local_entry({"*"}, {})}),
       "plugin:test|go",
       kRemotePage,
       {"main", "main"},
       ""},
      {"remote entry, matching page",
       allow("plugin:test|go", {remote_entry("https://*.quillmere.com", {"main"})}),
       "plugin:test|go",
       kRemotePage,
       {"main", "main"},
       "test:go"},
      {"remote entry, other host",
       allow("plugin:test|go", {remote_entry("https://evil.example", {"main"})}),
       "plugin:test|go",
       kRemotePage,
       {"main", "main"},
       ""},
      {"remote entry, local page",
       allow("plugin:test|go", {remote_entry("kiln://*", {"*"})}),
       "plugin:test|go",
       kLocalPage,
       {"main", "main"},
       ""},
      {"deny wins", allow_then_deny, "plugin:test|go", kLocalPage, {"main", "main"}, ""},
      {"deny for another origin does not apply",
       deny_remote_only,
       "plugin:test|go",
       kLocalPage,
       {"main", "main"},
       "test:go"},
      {"deny for another origin, remote page",
       deny_remote_only,
       "plugin:test|go",
       kRemotePage,
       {"main", "main"},
       ""},
      {"other command not granted",
       allow("plugin:test|go", {local_entry({"*"}, {})}),
       "plugin:test|stop",
       kLocalPage,
       {"main", "main"},
       ""},
      {"own manifest gates local application commands",
       own_manifest,
       "greet",
       kLocalPage,
       {"main", "main"},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GateRun result = run(row.tables, row.cmd, row.url, kKey, row.caller);
    EXPECT_EQ(result.answers, 1);
    EXPECT_EQ(result.module_command, row.reached);
    if (row.reached.empty()) {
      EXPECT_EQ(failure_text(result), command_refusal(row.cmd));
    }
  }
}

TEST(ModuleRegistryTest, InitialisesInOrderAndStopsAtFirstFailure) {
  ModuleRegistry registry;
  std::vector<std::string> order;
  for (const char* name : {"a", "b", "c"}) {
    // The callback copies the name, because the loop variable ends with each round, and refers to
    // the list, which outlives the registry's use of it.
    registry.add(
        Module{.name = name, .handler = {}, .initialise = [&order, name]() -> Result<void> {
                 order.push_back(name);
                 if (std::string(name) == "b") return Error{"boom"};
                 return {};
               }});
  }
  // "b" records itself before it fails, so it is in the list, while "c" is never started.
  Result<void> done = registry.initialise_all();
  ASSERT_FALSE(done.ok());
  // Searches for the text rather than comparing it, so the registry may add context around the
  // module's message.
  EXPECT_NE(done.error().message.find("boom"), std::string::npos);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));

  ModuleRegistry builtin;
  register_builtin_modules(builtin);
  std::vector<std::string> names;
  // The order matters as much as the names, because modules are initialised in the order they were
  // added.
  for (const Module& module : builtin.modules()) names.push_back(module.name);
  EXPECT_EQ(names, (std::vector<std::string>{"path", "event", "window", "webview", "app",
                                             "resources", "image", "menu"}));
}

// The one place the refusal's words are spelled out: pages, the demo and
// the end-to-end tests see exactly these.
TEST(CommandRefusalTest, NamesTheCommandInTheFixedText) {
  EXPECT_EQ(command_refusal("plugin:window|set_title"),
            "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(command_refusal(""), "Command  not allowed by ACL");
}

TEST(DropLogTest, TheFirstAndEveryPowerOfTenGetALine) {
  struct Row {
    std::uint64_t count;
    const char* line;  // null: no line
  };
  const Row rows[] = {
      {0, nullptr},
      {1,
       "dropped a command request that carried a wrong invoke key (further ones are "
       "counted, with a line at the 10th, 100th, 1000th, ...)"},
      {2, nullptr},
      {9, nullptr},
      {10, "dropped 10 command requests that carried a wrong invoke key so far"},
      {11, nullptr},
      {20, nullptr},
      {99, nullptr},
      {100, "dropped 100 command requests that carried a wrong invoke key so far"},
      {101, nullptr},
      {1000, "dropped 1000 command requests that carried a wrong invoke key so far"},
      {20000, nullptr},
      {10000000000000000000ull,
       "dropped 10000000000000000000 command requests that carried a wrong invoke key "
       "so far"},
      {18446744073709551615ull, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    std::optional<std::string> line = dropped_request_log_line(row.count);
    if (row.line == nullptr) {
      EXPECT_FALSE(line.has_value()) << *line;
    } else {
      EXPECT_EQ(line, std::optional<std::string>(row.line));
    }
  }
}

TEST(DropLogTest, AFloodOfTwentyThousandWritesFiveLines) {
  int lines = 0;
  for (std::uint64_t count = 1; count <= 20000; ++count)
    lines += dropped_request_log_line(count).has_value() ? 1 : 0;
  EXPECT_EQ(lines, 5);
}

}  // namespace
}  // namespace qm::app
