#include "app/handover.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(HandoverScriptTest, AddressBecomesOneStringLiteral) {
  struct Row {
    const char* name;
    std::string url;
    std::string script;
  };
  const Row rows[] = {
      {"plain", "https://app.quillmere.com/",
       "window.location.replace(\"https://app.quillmere.com/\");"},
      {"loopback with port", "http://127.0.0.1:47911/",
       "window.location.replace(\"http://127.0.0.1:47911/\");"},
      {"single quote", "https://a.test/?q=');alert(1);('",
       "window.location.replace(\"https://a.test/?q=');alert(1);('\");"},
      {"double quote and backslash", "https://a.test/\"\\",
       "window.location.replace(\"https://a.test/\\\"\\\\\");"},
      {"line break", "https://a.test/\n", "window.location.replace(\"https://a.test/\\n\");"},
      {"non-ASCII", "https://caf\xc3\xa9.test/",
       "window.location.replace(\"https://caf\xc3\xa9.test/\");"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<std::string> script = handover_script(row.url);
    ASSERT_TRUE(script.ok()) << script.error().message;
    EXPECT_EQ(script.value(), row.script);
  }
}

TEST(HandoverScriptTest, AddressThatIsNotUtf8IsAnError) {
  Result<std::string> script = handover_script("https://a.test/\xff");
  ASSERT_FALSE(script.ok());
  EXPECT_EQ(script.error().message, "the hosted application address is not valid UTF-8");
}

}  // namespace
}  // namespace qm::app
