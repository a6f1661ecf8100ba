#include "app/mouse_buttons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qm::app {
namespace {

TEST(ClampCoordinate, TruncatesClampsAndZeroesNaN) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Row {
    const char* name;
    double value;
    int32_t expected;
  } rows[] = {
      {"integer", 120.0, 120},
      {"fraction", 10.75, 10},
      {"negative fraction", -3.5, -3},
      {"NaN", std::nan(""), 0},
      {"too large", 1e12, kMax},
      {"too small", -1e12, kMin},
      {"infinity", std::numeric_limits<double>::infinity(), kMax},
      {"minus infinity", -std::numeric_limits<double>::infinity(), kMin},
      {"just above max", 2147483647.5, kMax},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(clamp_coordinate(row.value), row.expected);
  }
}

MouseButtonInput press(unsigned button) {
  MouseButtonInput input;
  input.button = button;
  input.press = true;
  input.x = 40.6;
  input.y = 50.2;
  input.click_count = 1;
  return input;
}

MouseButtonInput release(unsigned button) {
  MouseButtonInput input = press(button);
  input.press = false;
  return input;
}

TEST(HeldMouseButtons, SequenceSetsButtonAndMask) {
  struct Step {
    const char* name;
    MouseButtonInput input;
    bool mouseup;
    int button;
    int buttons;
  } steps[] = {
      {"press back", press(8), false, 3, 8},
      {"press forward while back held", press(9), false, 4, 8 | 16},
      {"release back clears its own bit first", release(8), true, 3, 16},
      {"release forward", release(9), true, 4, 0},
      {"press forward alone", press(9), false, 4, 16},
  };
  HeldMouseButtons held;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto event = held.handle(step.input);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->mouseup, step.mouseup);
    EXPECT_EQ(event->button, step.button);
    EXPECT_EQ(event->buttons, step.buttons);
  }
  EXPECT_FALSE(held.back_held());
  EXPECT_TRUE(held.forward_held());
}

TEST(HeldMouseButtons, OtherButtonsAreLeftAlone) {
  HeldMouseButtons held;
  for (unsigned button : {1u, 2u, 3u, 7u, 10u}) {
    SCOPED_TRACE(button);
    EXPECT_FALSE(held.handle(press(button)).has_value());
  }
  EXPECT_FALSE(held.back_held());
  EXPECT_FALSE(held.forward_held());
}

TEST(HeldMouseButtons, CarriesPositionModifiersAndHeldPointerButtons) {
  MouseButtonInput input = press(8);
  input.x = std::nan("");
  input.y = -1e20;
  input.click_count = 0;
  input.button1_held = true;
  input.button2_held = true;
  input.button3_held = false;
  input.control = true;
  input.super = false;
  input.shift = true;
  input.alt = false;

  SyntheticMouseEvent expected;
  expected.mouseup = false;
  expected.button = 3;
  expected.buttons = 1 | 4 | 8;  // button-1, button-2 (DOM 4), back.
  expected.x = 0;
  expected.y = std::numeric_limits<int32_t>::min();
  expected.detail = 1;
  expected.ctrl_key = true;
  expected.shift_key = true;

  HeldMouseButtons held;
  EXPECT_EQ(held.handle(input), expected);

  MouseButtonInput other = release(8);
  other.button3_held = true;
  other.super = true;
  other.alt = true;
  other.click_count = 2;
  auto event = HeldMouseButtons().handle(other);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->buttons, 2);
  EXPECT_EQ(event->x, 40);
  EXPECT_EQ(event->y, 50);
  EXPECT_EQ(event->detail, 2u);
  EXPECT_TRUE(event->meta_key);
  EXPECT_TRUE(event->alt_key);
  EXPECT_FALSE(event->ctrl_key);
}

TEST(MouseEventScript, NavigatesOnlyAfterAnUnpreventedMouseup) {
  struct Row {
    const char* name;
    bool mouseup;
    int button;
    const char* type;
    const char* navigation;  // nullptr: none.
  } rows[] = {
      {"back down", false, 3, "'mousedown'", nullptr},
      {"back up", true, 3, "'mouseup'", "if (allowed) window.history.back();"},
      {"forward down", false, 4, "'mousedown'", nullptr},
      {"forward up", true, 4, "'mouseup'", "if (allowed) window.history.forward();"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SyntheticMouseEvent event;
    event.mouseup = row.mouseup;
    event.button = row.button;
    event.buttons = 24;
    event.x = -7;
    event.y = 2147483647;
    std::string script = mouse_event_script(event);
    EXPECT_NE(script.find(std::string("new MouseEvent(") + row.type), std::string::npos);
    EXPECT_NE(script.find("const x = -7, y = 2147483647;"), std::string::npos);
    EXPECT_NE(script.find("button: " + std::to_string(row.button) + ", buttons: 24"),
              std::string::npos);
    if (row.navigation) {
      EXPECT_NE(script.find(row.navigation), std::string::npos);
    } else {
      EXPECT_EQ(script.find("history"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qm::app
