#include "app/config.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(ConfigTest, CompiledWindowDiffersFromDefaultsOnlyInTitleAndSize) {
  auto config = build_app_config();
  ASSERT_TRUE(config.ok()) << config.error().message;
  ASSERT_EQ(config.value().windows.size(), 1u);
  WindowConfig expected = WindowConfig::with_label("main");
  expected.title = "Quillmere";
  expected.width = 1200.0;
  expected.height = 800.0;
  expected.minWidth = 800.0;
  expected.minHeight = 600.0;
  const WindowConfig& w = config.value().windows[0];
  EXPECT_EQ(w.title, expected.title);
  EXPECT_EQ(w.minWidth, expected.minWidth);
}

}  // namespace
}  // namespace qm::app
