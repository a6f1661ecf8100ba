// Which drawing path a run takes: the machine's render node and the user's
// own WebKit variables.
#include "app/render_path.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qm::app {

// Failures name the path rather than printing its bytes.
void PrintTo(RenderPath path, std::ostream* out) {
  *out << (path == RenderPath::kNoCompositing ? "kNoCompositing" : "kWebKitDefault");
}

namespace {

// Compositing is turned off only when three things hold together: there is no render node, the
// user has not set the compositing variable at all, and none of the composited variants is on. In
// every other case WebKit's own choice stands.
TEST(RenderPathTest, ChoosesFromRenderNodeAndUserVariables) {
  constexpr auto kDefault = RenderPath::kWebKitDefault;
  constexpr auto kNoCompositing = RenderPath::kNoCompositing;
  struct Row {
    const char* name;
    // Variables that a row leaves out count as not set, which differs from set but empty. Without
    // a render node, an empty DMA-BUF variable gives the default path, while "0" gives no
    // compositing.
    RenderPathInputs inputs;
    RenderPath path;
  };
  // Designated initialisers name the one variable a row sets.
  const Row rows[] = {
      {"no render node, nothing set", {.render_node = false}, kNoCompositing},
      {"render node, nothing set", {.render_node = true}, kDefault},

      // WEBKIT_DISABLE_COMPOSITING_MODE: present at all, the user decided.
      {"no render node, compositing disabled by the user",
       {.render_node = false, .disable_compositing = "1"},
       kDefault},
      {"no render node, compositing kept with 0",
       {.render_node = false, .disable_compositing = "0"},
       kDefault},
      {"no render node, compositing variable empty",
       {.render_node = false, .disable_compositing = ""},
       kDefault},
      {"render node, compositing disabled by the user",
       {.render_node = true, .disable_compositing = "1"},
       kDefault},

      // The composited variants: on when set to anything but "0".
      {"no render node, DMA-BUF renderer off",
       {.render_node = false, .disable_dmabuf = "1"},
       kDefault},
      {"no render node, DMA-BUF variable empty",
       {.render_node = false, .disable_dmabuf = ""},
       kDefault},
      {"no render node, DMA-BUF variable 0",
       {.render_node = false, .disable_dmabuf = "0"},
       kNoCompositing},
      {"no render node, Skia CPU rendering", {.render_node = false, .skia_cpu = "1"}, kDefault},
      {"no render node, Skia CPU variable empty", {.render_node = false, .skia_cpu = ""}, kDefault},
      {"no render node, Skia CPU variable 0",
       {.render_node = false, .skia_cpu = "0"},
       kNoCompositing},
      {"no render node, compositing forced",
       {.render_node = false, .force_compositing = "1"},
       kDefault},
      {"no render node, forcing variable 0",
       {.render_node = false, .force_compositing = "0"},
       kNoCompositing},
      {"render node, Skia CPU rendering", {.render_node = true, .skia_cpu = "1"}, kDefault},
      {"no render node, every composited variant 0",
       {.render_node = false, .force_compositing = "0", .disable_dmabuf = "0", .skia_cpu = "0"},
       kNoCompositing},
  };
  // The rows with a render node guard the other direction: no variable may lead to the path
  // without compositing there.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose_render_path(row.inputs), row.path);
  }
}

// A switch is off when it is absent or exactly "0". Any other text turns it on, so "false", "00"
// and the empty text all count as on. Reading them as numbers or booleans would give a different
// answer from WebKit's.
TEST(RenderPathTest, ReadsWebKitSwitchesAsWebKitDoes) {
  EXPECT_FALSE(webkit_switch_on(std::nullopt));
  EXPECT_FALSE(webkit_switch_on("0"));
  EXPECT_TRUE(webkit_switch_on("1"));
  EXPECT_TRUE(webkit_switch_on(""));
  EXPECT_TRUE(webkit_switch_on("false"));
  EXPECT_TRUE(webkit_switch_on("00"));
}

// A render node's name is "renderD" followed by digits up to the end, with at least one digit.
TEST(RenderPathTest, KnowsRenderNodesByName) {
  struct Row {
    const char* name;
    bool render_node;
  };
  // The near misses each break one part of the rule: "renderD" has no digit, "renderD12x" goes on
  // after the digits, "xrenderD128" starts too early and "renderd128" has the wrong case.
  const Row rows[] = {
      {"renderD128", true},   {"renderD129", true},  {"renderD0", true}, {"card0", false},
      {"card1", false},       {"by-path", false},    {"renderD", false}, {"renderD12x", false},
      {"xrenderD128", false}, {"renderd128", false}, {"", false},        {".", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Takes the bare file name, not a path.
    EXPECT_EQ(is_render_node_name(row.name), row.render_node);
  }
}

}  // namespace
}  // namespace qm::app
