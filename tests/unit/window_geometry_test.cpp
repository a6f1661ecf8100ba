/*
 * Checks how a window's size hints, opening size and icon are worked out from configuration, saved
 * state and screen space. Most cases are table rows that build their own input and share no state,
 * so rows can be added or reordered freely. Two tests read build_app_config() instead and pin the
 * compiled-in values. The last test chains two steps: content_area takes the frame off the work
 * area, and opening_geometry then fits the window into what is left.
 */
#include "app/window_geometry.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(SizeHints, FlagsFollowConfiguredLimits) {
  struct Row {
    const char* name;
    // Either dimension alone is enough to set a flag: a minimum width of 800 with no minimum
    // height still expects Min.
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

// The opening rows below pass 1200x800 and 800x600 as literals, so a change to the configured
// minimum fails here but leaves them passing.
TEST(SizeHints, CompiledWindowHasMinimumOnly) {
  const SizeHints hints = size_hints_for(build_app_config().windows.at(0));
  EXPECT_EQ(hints.flags, SizeHint::Min);
  EXPECT_EQ(hints.min_width, 800);
  EXPECT_EQ(hints.min_height, 600);
}

TEST(OpeningGeometry, FitsTheWorkArea) {
  using Saved = std::optional<SavedWindowState>;
  using Area = std::optional<WindowSize>;
  // The minimum raises a size first, then the work area caps both. A restored 300x200 grows to
  // 800x600, while on a 700x1000 area the default 1200x800 opens at 700x800 and its minimum drops
  // to 700x600.
  struct Row {
    const char* name;
    Saved restored;
    // An absent area and a 0x0 one both mean no cap, so a restored 3000x2500 stays as it is when
    // the area is unknown.
    Area work_area;
    WindowSize size, minimum;
    bool maximize;
  };
  // The compiled-in window: 1200x800, at least 800x600.
  const Row rows[] = {
      {"first start on 1920x1200", {}, WindowSize{1920, 1200}, {1200, 800}, {800, 600}, false},
      {"first start on 1280x720", {}, WindowSize{1280, 720}, {1200, 720}, {800, 600}, false},
      {"GDK_SCALE=2 on 1920x1080", {}, WindowSize{960, 540}, {960, 540}, {800, 540}, false},
      {"restored 900x600",
       SavedWindowState{900, 600, false},
       WindowSize{1920, 1200},
       {900, 600},
       {800, 600},
       false},
      {"restored larger than the screen",
       SavedWindowState{3000, 2500, false},
       WindowSize{1920, 1200},
       {1920, 1200},
       {800, 600},
       false},
      {"restored maximized keeps its normal size",
       SavedWindowState{1000, 700, true},
       WindowSize{1920, 1200},
       {1000, 700},
       {800, 600},
       true},
      {"restored smaller than the minimum",
       SavedWindowState{300, 200, false},
       WindowSize{1920, 1200},
       {800, 600},
       {800, 600},
       false},
      {"work area narrower than the minimum",
       {},
       WindowSize{700, 1000},
       {700, 800},
       {700, 600},
       false},
      {"work area smaller than the minimum both ways",
       SavedWindowState{900, 650, false},
       WindowSize{640, 480},
       {640, 480},
       {640, 480},
       false},
      {"unknown work area",
       SavedWindowState{3000, 2500, false},
       {},
       {3000, 2500},
       {800, 600},
       false},
      {"empty work area limits nothing", {}, WindowSize{0, 0}, {1200, 800}, {800, 600}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const OpeningGeometry got =
        opening_geometry({1200, 800}, {800, 600}, row.restored, row.work_area);
    EXPECT_EQ(got.size, row.size);
    EXPECT_EQ(got.minimum, row.minimum);
    EXPECT_EQ(got.maximize, row.maximize);
  }
}

TEST(IconValidation, ChecksDimensionsAndLength) {
  struct Row {
    const char* name;
    // The last row needs only its pixels, at four bytes each: 2x2 with a row length of 12 passes
    // with 12 + 8 = 20 bytes, not 24.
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

// The content gets what the window manager's frame leaves of the work
// area, and the opening size and minimum yield to that.
TEST(ContentArea, TheFrameComesOffTheWorkAreaAndTheWindowYieldsToTheRest) {
  // The first two extents come off the width and the last two off the height: 1024 - 2 = 1022 and
  // 600 - 25 = 575.
  const FrameExtents openbox{1, 1, 20, 5};
  EXPECT_EQ(content_area({1024, 600}, openbox), (WindowSize{1022, 575}));
  EXPECT_EQ(content_area({1024, 600}, {}), (WindowSize{1024, 600}));
  // The floor of 1 matters to opening_geometry, where a 0x0 area would lift the limit altogether.
  EXPECT_EQ(content_area({10, 10}, {20, 20, 20, 20}), (WindowSize{1, 1})) << "never nothing";
  const OpeningGeometry opened =
      opening_geometry({1200, 800}, {800, 600}, std::nullopt, content_area({800, 480}, openbox));
  EXPECT_EQ(opened.size, (WindowSize{798, 455}));
  EXPECT_EQ(opened.minimum, (WindowSize{798, 455}));
}

}  // namespace
}  // namespace qm::app
