// The back and forward buttons of a mouse (GDK buttons 8 and 9): which
// buttons are held, and the script that hands the press or release to the
// page as a MouseEvent and, unless the page prevents it, moves in history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::app {

// GDK's numbers for the back and forward buttons.
inline constexpr unsigned kBackButton = 8;
inline constexpr unsigned kForwardButton = 9;

// A GDK button event of the webview, with its modifier state read out.
struct MouseButtonInput {
  unsigned button = 0;  // GDK numbering: 8 back, 9 forward.
  bool press = true;    // false for a release.
  double x = 0;         // Pointer position in the view.
  double y = 0;
  unsigned click_count = 0;  // 0 when GDK gives none.
  bool button1_held = false;
  bool button2_held = false;
  bool button3_held = false;
  bool control = false;
  bool super = false;
  bool shift = false;
  bool alt = false;  // GDK's mod1.
};

// The DOM event to dispatch.
struct SyntheticMouseEvent {
  bool mouseup = false;  // "mouseup", else "mousedown".
  int button = 0;        // DOM numbering: 3 back, 4 forward.
  int buttons = 0;       // DOM bit mask of the held buttons.
  int32_t x = 0;
  int32_t y = 0;
  unsigned detail = 1;
  bool ctrl_key = false;
  bool meta_key = false;
  bool shift_key = false;
  bool alt_key = false;
  bool operator==(const SyntheticMouseEvent&) const = default;
};

// A pointer coordinate as the 32-bit integer the DOM gets: truncated,
// clamped to the int32 range, NaN as 0.
int32_t clamp_coordinate(double value);

// Per view: whether back and forward are held.
class HeldMouseButtons {
 public:
  // For buttons 8 and 9: updates the record (a release clears its own button
  // first) and answers the event to dispatch; nullopt for every other
  // button, which is left to WebKit.
  std::optional<SyntheticMouseEvent> handle(const MouseButtonInput& input);

  bool back_held() const { return back_; }
  bool forward_held() const { return forward_; }

 private:
  bool back_ = false;
  bool forward_ = false;
};

// The page script: dispatches the event on the element at the pointer and,
// for a "mouseup" whose default was not prevented, goes back (button 3) or
// forward (button 4) in history.
std::string mouse_event_script(const SyntheticMouseEvent& event);

}  // namespace qm::app
