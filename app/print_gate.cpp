/*
 * Weighs each print request against stored press and window times, using the time the caller
 * passes in. Press reports set either a block or an allowance, and decide() checks them in a fixed
 * order and spends the allowance on a grant. A grant does not mark the window as open; the caller
 * does that through window_opened().
 */
#include "app/print_gate.h"

namespace qm::app {

const char* print_refusal_reason(PrintRefusal refusal) {
  switch (refusal) {
    case PrintRefusal::kNone:
      return "not refused";
    case PrintRefusal::kWindowOpen:
      return "a print window is already open";
    case PrintRefusal::kFramePress:
      return "a press in a frame that may not print";
    case PrintRefusal::kNoPress:
      return "no press since the last print window";
  }
  return "refused";
}

namespace {

// The same lifetime the launch rule gives a press: as long as WebKit
// carries a user gesture into the timers it starts.
bool within_gesture(const std::optional<PrintGate::Clock::time_point>& at,
                    PrintGate::Clock::time_point now) {
  // An empty time counts as outside the gesture, and the limit itself still counts as inside.
  return at && now - *at <= ExternalSchemeGate::kActivationLifetime;
}

}  // namespace

void PrintGate::note_activation(FrameActivation activation, Clock::time_point now) {
  if (activation != FrameActivation::kMayLaunch) {
    last_held_ = now;
    return;
  }
  if (window_open_ || within_gesture(window_closed_, now)) return;
  last_press_ = now;
  // A flag, not a count: three presses before a print still give one print.
  allowance_ = true;
}

void PrintGate::window_closed(Clock::time_point now) {
  window_open_ = false;
  window_closed_ = now;
}

PrintDecision PrintGate::decide(Clock::time_point now) {
  PrintDecision decision;
  const auto recent = [&](const std::optional<Clock::time_point>& at) {
    return within_gesture(at, now);
  };
  if (window_open_) {
    decision.refusal = PrintRefusal::kWindowOpen;
  } else if (recent(last_held_)) {
    // Refusing here leaves allowance_ untouched, so a later request can still use it once the held
    // press has aged out.
    decision.refusal = PrintRefusal::kFramePress;
  } else if (!allowance_) {
    decision.refusal = PrintRefusal::kNoPress;
  } else {
    allowance_ = false;
    // The allowance itself never expires, so a print granted long after its press reports false
    // here.
    decision.after_press = recent(last_press_);
  }
  return decision;
}

}  // namespace qm::app
