// Which of a page's print requests (window.print()) open WebKit's print
// dialog. A page that calls print() again and again would otherwise put a
// new modal dialog in front of the user each time they cancel the last one.
// So a view's pages get one print window they ask for by themselves (an
// application may print once its data has arrived), and after that one
// more for each press of the user in a frame that may print; never two
// windows at once.
#pragma once

#include <chrono>
#include <optional>

#include "app/external_scheme.h"

namespace qm::app {

// Why a print request was refused.
enum class PrintRefusal {
  kNone,        // Not refused.
  kWindowOpen,  // A print window of the view is up.
  kFramePress,  // A press in a frame that may not print, within a gesture's life.
  kNoPress,     // A print window came and went, and the user has pressed nothing since.
};

// The words a debug line gives for `refusal`.
const char* print_refusal_reason(PrintRefusal refusal);

struct PrintDecision {
  PrintRefusal refusal = PrintRefusal::kNone;
  // For an allowed print: whether a press that may print came within a
  // gesture's life before it; otherwise it is the print the page asked for
  // by itself.
  bool after_press = false;
  bool allowed() const { return refusal == PrintRefusal::kNone; }
};

// The decision for each print request of one view, from the presses its
// frames report (bridge/scripts/frame_activation.js, the reports the
// external-scheme gate gets too) and whether its print window is up.
//
// A press that may print is a click or key press of the user (an event the
// page cannot make) reported by a frame that may launch anything
// (FrameActivation::kMayLaunch: the top frame, an unsandboxed frame of the
// page's origin, a sandboxed one whose sandbox lets it leave the sandbox).
// WebKit's print request names neither the frame that asked nor a gesture,
// so the reports are all there is to go by, as for navigations:
// - A press reported by any other frame (sandboxed, or one that may open
//   only scheme handlers) holds prints back for a gesture's life, since the
//   print may come from that frame's code running in its press; a press
//   nobody reported (a frame without scripts) counts for nothing.
// - The page's first print needs no press, and each press that may print
//   gives one more: one print window for each press, however many times a
//   page asks, so a page that calls print() every second gets one window,
//   and after it is closed none until the user presses again.
// - A press reported while the print window is up, or within a gesture's
//   life after it closed, gives no further print: the page is held while
//   its window is up, so these are the rest of the press the window came
//   in (the button's release and click after a print from its press, a
//   key's release) that the page only now gets to report.
class PrintGate {
 public:
  using Clock = std::chrono::steady_clock;

  // A press in a frame of the view, as its frame reports it.
  void note_activation(FrameActivation activation, Clock::time_point now);

  // Whether a print request at `now` opens the print window. An allowed
  // request uses up the print it was allowed by.
  PrintDecision decide(Clock::time_point now);

  // The view's print window came up, and went away. Only one is ever up.
  void window_opened() { window_open_ = true; }
  void window_closed(Clock::time_point now);
  bool window_open() const { return window_open_; }

 private:
  // A print the page may have without a further press: the first one, and
  // one after each press that may print.
  bool allowance_ = true;
  std::optional<Clock::time_point> last_press_;  // one that may print
  std::optional<Clock::time_point> last_held_;   // in a frame that may not print
  bool window_open_ = false;
  std::optional<Clock::time_point> window_closed_;
};

}  // namespace qm::app
