#include "app/window_geometry.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(SizeHints, FlagsFollowConfiguredLimits) {
  struct Row {
    const char* name;
    std::optional<double> min_w, min_h, max_w, max_h;
    SizeHint flags;
  };
  const Row rows[] = {
      {"none", {}, {}, {}, {}, SizeHint::None},
      {"minimum only", 800, 600, {}, {}, SizeHint::Min},
      {"maximum only", {}, {}, 1600, 1200, SizeHint::Max},
      {"both", 800, 600, 1600, 1200, SizeHint::MinMax},
      {"one dimension of a minimum", 800, {}, {}, {}, SizeHint::Min},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WindowConfig window;
    window.minWidth = row.min_w;
    window.minHeight = row.min_h;
    window.maxWidth = row.max_w;
    window.maxHeight = row.max_h;
    EXPECT_EQ(size_hints_for(window).flags, row.flags);
  }
}

TEST(SizeHints, CompiledWindowHasMinimumOnly) {
  const SizeHints hints = size_hints_for(build_app_config().windows.at(0));
  EXPECT_EQ(hints.flags, SizeHint::Min);
  EXPECT_EQ(hints.min_width, 800);
  EXPECT_EQ(hints.min_height, 600);
}

TEST(IconValidation, ChecksDimensionsAndLength) {
  struct Row {
    const char* name;
    int width, height, row_length;
    std::size_t bytes;
    bool valid;
  };
  const Row rows[] = {
      {"32x32 exact", 32, 32, 128, 4096, true},
      {"last row may be short of padding", 2, 2, 12, 12 + 8, true},
      {"one byte short", 32, 32, 128, 4095, false},
      {"zero width", 0, 32, 128, 4096, false},
      {"zero height", 32, 0, 128, 4096, false},
      {"zero row length", 32, 32, 0, 4096, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(icon_is_valid(row.width, row.height, row.row_length, row.bytes), row.valid);
  }
}

TEST(IconValidation, DefaultIconIsRaw32x32Rgba) {
  const AppConfig config = build_app_config();
  const WindowIcon& icon = config.default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  EXPECT_EQ(icon.rgba.size(), 4096u);
  EXPECT_TRUE(
      icon_is_valid(icon.width, icon.height, icon_row_length(icon.width), icon.rgba.size()));
}

}  // namespace
}  // namespace qm::app
