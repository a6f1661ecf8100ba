/*
 * Turns presses and releases of the back and forward buttons into DOM mouse events and the script
 * that dispatches them. HeldMouseButtons::handle records the button's state, then fills in the
 * event from that record and the input; mouse_event_script writes the event out as JavaScript.
 * Each press and release has to reach handle, or the held state goes stale.
 */
#include "app/mouse_buttons.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace qm::app {
namespace {

std::string_view js_bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

int32_t clamp_coordinate(double value) {
  // NaN compares false with both limits and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  // Casting a double outside the int32 range is undefined, so the limits are handled first. A
  // double holds both of them exactly.
  if (value <= kMin) return std::numeric_limits<int32_t>::min();
  if (value >= kMax) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

std::optional<SyntheticMouseEvent> HeldMouseButtons::handle(const MouseButtonInput& input) {
  if (input.button != kBackButton && input.button != kForwardButton) return std::nullopt;
  bool& held = input.button == kBackButton ? back_ : forward_;
  // The record changes before the mask is built, so a press includes its own button and a release
  // does not.
  held = input.press;

  SyntheticMouseEvent event;
  event.mouseup = !input.press;
  event.button = input.button == kBackButton ? 3 : 4;
  // The DOM gives 2 to the right button (GDK 3) and 4 to the middle one (GDK 2). Pressing back
  // with the left button held gives 1 | 8 = 9; releasing it gives 1.
  event.buttons = (input.button1_held ? 1 : 0) | (input.button3_held ? 2 : 0) |
                  (input.button2_held ? 4 : 0) | (back_ ? 8 : 0) | (forward_ ? 16 : 0);
  event.x = clamp_coordinate(input.x);
  event.y = clamp_coordinate(input.y);
  event.detail = input.click_count == 0 ? 1 : input.click_count;
  event.ctrl_key = input.control;
  event.meta_key = input.super;
  event.shift_key = input.shift;
  event.alt_key = input.alt;
  return event;
}

std::string mouse_event_script(const SyntheticMouseEvent& event) {
  std::string x = std::to_string(event.x);
  std::string y = std::to_string(event.y);
  std::string script;
  script += "(function() {\n";
  script += "  const x = " + x + ", y = " + y + ";\n";
  // With nothing at the point (outside the viewport) the document still
  // gets the event, so a page can prevent the navigation either way.
  script += "  const target = document.elementFromPoint(x, y) || document;\n";
  // Only numbers and fixed words are inserted into the script, so nothing needs escaping.
  script += "  const event = new MouseEvent('";
  script += event.mouseup ? "mouseup" : "mousedown";
  script += "', {\n";
  script += "    view: window, bubbles: true, cancelable: true, composed: true,\n";
  script += "    button: " + std::to_string(event.button) +
            ", buttons: " + std::to_string(event.buttons) + ",\n";
  script +=
      "    clientX: x, clientY: y, screenX: window.screenX + x, screenY: window.screenY + y,\n";
  script += "    detail: " + std::to_string(event.detail) + ",\n";
  script += "    ctrlKey: " + std::string(js_bool(event.ctrl_key)) +
            ", metaKey: " + std::string(js_bool(event.meta_key)) +
            ", shiftKey: " + std::string(js_bool(event.shift_key)) +
            ", altKey: " + std::string(js_bool(event.alt_key)) + "\n";
  script += "  });\n";
  // The constructor has no place for these; they are the view position too.
  script += "  for (const [name, value] of [['x', x], ['y', y], ['layerX', x], ['layerY', y],\n";
  script += "                               ['pageX', x], ['pageY', y]])\n";
  script += "    Object.defineProperty(event, name, { value: value, enumerable: true });\n";
  script += "  event.cancelBubble = false;\n";
  // dispatchEvent returns false once a listener has called preventDefault, which works only
  // because the event is cancelable.
  script += "  const allowed = target.dispatchEvent(event);\n";
  if (event.mouseup) {
    script += "  if (allowed) window.history.";
    script += event.button == 3 ? "back" : "forward";
    script += "();\n";
  }
  script += "})();\n";
  return script;
}

}  // namespace qm::app
