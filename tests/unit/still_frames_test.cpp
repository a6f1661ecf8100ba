// When a driven view gets frames for its still pages, and how long it waits
// for the next one.
#include "app/still_frames.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using std::chrono::milliseconds;

// Still frames need a driven view and a path that draws without compositing. Either compositing is
// switched off, on X11 or Wayland alike, or DMA-BUF is switched off under X11.
TEST(StillFramesTest, OnlyDrivenViewsDrawnWithoutCompositing) {
  struct Row {
    const char* name;
    RenderPathInputs variables;
    bool x11;
    bool automation;
    bool needed;
  };
  // Fields left out of an initializer stay unset, which differs from "0". In the last row "0"
  // keeps compositing on, yet the DMA-BUF variable alone still makes frames necessary under X11.
  const Row rows[] = {
      // The program's own path: it set the variable before WebKit started.
      {"compositing off, driven", {.disable_compositing = "1"}, true, true, true},
      {"compositing off, not driven", {.disable_compositing = "1"}, true, false, false},
      {"compositing off, Wayland", {.disable_compositing = "1"}, false, true, true},
      {"compositing variable empty", {.disable_compositing = ""}, true, true, true},
      {"compositing kept with 0", {.disable_compositing = "0"}, true, true, false},
      {"nothing set: WebKit composites", {}, true, true, false},
      {"DMA-BUF off under X11", {.disable_dmabuf = "1"}, true, true, true},
      {"DMA-BUF off under X11, compositing forced",
       {.force_compositing = "1", .disable_dmabuf = "1"},
       true,
       true,
       true},
      {"DMA-BUF off under Wayland", {.disable_dmabuf = "1"}, false, true, false},
      {"DMA-BUF variable 0", {.disable_dmabuf = "0"}, true, true, false},
      {"Skia CPU rendering composites", {.skia_cpu = "1"}, true, true, false},
      {"compositing kept with 0, DMA-BUF off under X11",
       {.disable_compositing = "0", .disable_dmabuf = "1"},
       true,
       true,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(needs_still_frames(row.variables, row.x11, row.automation), row.needed);
  }
}

// The wait is the interval less the time already passed, kept between 0 and the full interval.
// With 100 ms passed, the interval less 100 ms remains; after 60000 ms nothing does.
TEST(StillFramesTest, WaitsOutTheIntervalSinceTheLastFrame) {
  struct Row {
    const char* name;
    milliseconds since_last_frame;
    milliseconds wait;
  };
  // The negative row keeps a clock that went back from stretching the wait: -5 ms gives the
  // interval itself, not 5 ms more. The second row needs an interval longer than 100 ms to make
  // sense.
  const Row rows[] = {
      {"a frame just now", milliseconds(0), kStillFrameInterval},
      {"a frame a while ago", milliseconds(100), kStillFrameInterval - milliseconds(100)},
      {"one millisecond short", kStillFrameInterval - milliseconds(1), milliseconds(1)},
      {"due now", kStillFrameInterval, milliseconds(0)},
      {"long overdue", milliseconds(60000), milliseconds(0)},
      {"a clock that went back", milliseconds(-5), kStillFrameInterval},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(wait_for_still_frame(row.since_last_frame), row.wait);
  }
}

}  // namespace
}  // namespace qm::app
