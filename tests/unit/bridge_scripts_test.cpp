/*
 * Checks how the scripts injected into a page are built from templates. The first tests cover the
 * two building blocks, turning a JSON value into a JavaScript expression and filling placeholders
 * in order. The fixture's tests then run the whole path: render_run_scripts takes the
 * configuration and the key, page_scripts adds one window's settings, and the resulting list is
 * checked by position, so a change in the order of the scripts has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/config.h"
#include "bridge/scripts.h"
#include "bridge/templates.h"

namespace qm::bridge {
namespace {

TEST(TemplateTest, ValuesBecomeEscapedJsonParseExpressions) {
  struct Row {
    const char* name;
    nlohmann::json value;
    std::string expression;
  };
  // Each value is escaped twice, first as JSON and then for the single-quoted JavaScript string
  // around it. In the backslash and quote row the text has one backslash before the quote; JSON
  // makes that three, and the JavaScript string doubles each to six. A single quote needs no
  // escape in JSON and gets its backslash in the second step.
  const Row rows[] = {
      {"string", "linux", R"(JSON.parse('"linux"'))"},
      {"empty string", "", R"(JSON.parse('""'))"},
      {"single quote", "it's", R"(JSON.parse('"it\'s"'))"},
      {"backslash and quote", "a\\\"b", R"(JSON.parse('"a\\\\\\"b"'))"},
      {"object", nlohmann::json{{"pattern", "brownfield"}},
       R"(JSON.parse('{"pattern":"brownfield"}'))"},
      {"line separator", "a\xE2\x80\xA8", R"(JSON.parse('"a\\u2028"'))"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(json_parse_expression(row.value), row.expression);
  }
}

TEST(TemplateTest, ReplacesEveryOccurrenceInTheGivenOrder) {
  struct Row {
    const char* name;
    std::string source;
    std::vector<Replacement> replacements;
    std::string rendered;
  };
  // Replacements run one after the other, each over the text the earlier ones left. With a before
  // b, the b placeholder that a inserted is filled; when a runs first and b inserts a's
  // placeholder, a's turn is over and it stays. One replacement passes over the text once, so a
  // value holding its own placeholder does not loop.
  const Row rows[] = {
      {"every occurrence", "__RAW_a__+__RAW_a__", {raw_value("a", "x")}, "x+x"},
      {"template value", "f(__TEMPLATE_v__)", {template_value("v", 1)}, "f(JSON.parse('1'))"},
      {"a later placeholder inside earlier text is filled",
       "__RAW_a__",
       {raw_value("a", "[__TEMPLATE_b__]"), template_value("b", "k")},
       "[JSON.parse('\"k\"')]"},
      {"an earlier placeholder inside later text stays",
       "__RAW_b__",
       {template_value("a", "k"), raw_value("b", "[__TEMPLATE_a__]")},
       "[__TEMPLATE_a__]"},
      {"inserted text is not scanned again",
       "__RAW_a__",
       {raw_value("a", "__RAW_a__")},
       "__RAW_a__"},
      {"absent placeholder", "plain", {raw_value("a", "x")}, "plain"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(render(row.source, row.replacements), row.rendered);
  }
}

class PageScriptsTest : public ::testing::Test {
 protected:
  // Full of punctuation, but without quotes or backslashes, so escaping leaves it unchanged and
  // the tests can search for it as it stands.
  static constexpr const char* kKey = "Ab3.-:+=^!/*?&<>()[]";
  // GoogleTest makes a new fixture for each test, so settings changed in one test do not reach
  // another.
  app::AppConfig config_;
  app::WindowConfig window_ = app::WindowConfig::with_label("main");
};

TEST_F(PageScriptsTest, SevenTopFrameEntriesWithTheKeyOnlyInTheInvokeScript) {
  RunScripts run = render_run_scripts(config_, kKey);
  std::vector<PageScript> scripts = page_scripts(run, window_);
  // The checks below index the list directly, so a wrong count has to stop the test.
  ASSERT_EQ(scripts.size(), 7u);
  const char* markers[] = {"'isKiln'",
                           "'postMessage'",
                           "'metadata'",
                           "'__KILN_PATTERN__'",
                           "plugins, 'path'",
                           "__KILN_EVENT_PLUGIN_INTERNALS__",
                           "data-kiln-drag-region"};
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Counts from 1, so trace 2 means scripts[1].
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(scripts[i].main_frame_only);
    EXPECT_NE(scripts[i].text.find(markers[i]), std::string::npos);
    EXPECT_EQ(scripts[i].text.find("__TEMPLATE_"), std::string::npos);
    EXPECT_EQ(scripts[i].text.find("__RAW_"), std::string::npos);
    // Fails both ways: when the key shows up in another script and when the invoke script lacks
    // it.
    EXPECT_EQ(scripts[i].text.find(kKey) != std::string::npos, i == 1);
  }
  const std::string& invoke = scripts[1].text;
  EXPECT_NE(invoke.find(std::string("JSON.parse('\"") + kKey + "\"')"), std::string::npos);
  EXPECT_NE(invoke.find("JSON.parse('\"plugin:__KILN_CHANNEL__|fetch\"')"), std::string::npos);
  EXPECT_NE(invoke.find("__KILN_TO_IPC_KEY__"), std::string::npos);
  EXPECT_NE(scripts[2].text.find("label: \"main\""), std::string::npos);
  EXPECT_NE(scripts[3].text.find("JSON.parse('{\"pattern\":\"brownfield\"}')"), std::string::npos);
  EXPECT_NE(scripts[3].text.find("JSON.parse('\"http\"')"), std::string::npos);
  // The freeze is absent under the default configuration; the next test turns it on and expects
  // this same text.
  EXPECT_EQ(scripts[3].text.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_NE(scripts[4].text.find("JSON.parse('\"/\"')"), std::string::npos);
  EXPECT_NE(scripts[4].text.find("JSON.parse('\":\"')"), std::string::npos);
  for (std::size_t i = 4; i < 7; ++i) EXPECT_TRUE(scripts[i].text.starts_with("(function () {"));
}

TEST_F(PageScriptsTest, WindowAndSecuritySettingsChangeTheirEntries) {
  // The quotes in the label check that it is escaped inside the script and cannot end the string
  // early.
  window_.label = "say \"hi\"";
  window_.zoomHotkeysEnabled = true;
  window_.useHttpsScheme = true;
  config_.security.freeze_prototype = true;
  std::vector<PageScript> scripts = page_scripts(render_run_scripts(config_, kKey), window_);
  // The zoom hotkeys add an eighth script at the end, so the positions of the first seven still
  // hold.
  ASSERT_EQ(scripts.size(), 8u);
  EXPECT_NE(scripts[7].text.find("set_webview_zoom"), std::string::npos);
  EXPECT_NE(scripts[2].text.find(R"(label: "say \"hi\"")"), std::string::npos);
  EXPECT_NE(scripts[3].text.find("JSON.parse('\"https\"')"), std::string::npos);
  EXPECT_NE(scripts[3].text.find("Object.freeze(Object.prototype)"), std::string::npos);
}

}  // namespace
}  // namespace qm::bridge
