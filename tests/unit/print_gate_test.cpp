#include "app/print_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using Clock = PrintGate::Clock;

constexpr auto kLifetime = ExternalSchemeGate::kActivationLifetime;

// What happens to a view, at a time from the start of a case: a frame's
// report of a press, a print request with the answer it must get (its
// window, when allowed, opens at once), the print window closing.
struct Step {
  enum Kind { kPress, kPrint, kClose } kind;
  Clock::duration at;
  FrameActivation press = FrameActivation::kMayLaunch;  // for kPress
  PrintRefusal refusal = PrintRefusal::kNone;           // for kPrint
  bool after_press = false;                             // for an allowed kPrint
};

Step press(Clock::duration at, FrameActivation activation = FrameActivation::kMayLaunch) {
  return {Step::kPress, at, activation};
}
Step allowed(Clock::duration at, bool after_press = false) {
  return {Step::kPrint, at, {}, PrintRefusal::kNone, after_press};
}
Step refused(Clock::duration at, PrintRefusal refusal) {
  return {Step::kPrint, at, {}, refusal};
}
Step close(Clock::duration at) {
  return {Step::kClose, at};
}

TEST(PrintGate, OpensOneWindowForThePageAndOneForEachPress) {
  const auto sandboxed = FrameActivation::kSandboxed;
  const auto schemes_only = FrameActivation::kSchemeHandlersOnly;
  struct Row {
    const char* name;
    std::vector<Step> steps;
  } rows[] = {
      {"the page's first print needs no press", {allowed(5s)}},
      {"a page printing every second gets one window, then none until a press",
       {allowed(1s), close(3s), refused(4s, PrintRefusal::kNoPress),
        refused(5s, PrintRefusal::kNoPress), refused(60s, PrintRefusal::kNoPress)}},
      {"never two windows at once",
       {allowed(1s), refused(1100ms, PrintRefusal::kWindowOpen), press(1200ms),
        refused(1300ms, PrintRefusal::kWindowOpen)}},
      {"a press in the page after the window closed opens one more",
       {allowed(1s), close(3s), refused(4s, PrintRefusal::kNoPress), press(6s),
        allowed(6s + 10ms, true), close(8s), refused(9s, PrintRefusal::kNoPress)}},
      {"one press opens one window, however often the page asks in its gesture",
       {press(0s), allowed(10ms, true), close(3s), refused(3100ms, PrintRefusal::kNoPress)}},
      {"a press gives its print back to a page that asks later, once",
       {allowed(1s), close(2s), press(10s), allowed(15s), close(16s),
        refused(20s, PrintRefusal::kNoPress)}},
      {"a press in the page before its first print counts for it",
       {press(0s), allowed(kLifetime, true), close(3s), refused(4s, PrintRefusal::kNoPress)}},
      {"a press too long ago is not the print's, but still the page's one print",
       {press(0s), allowed(kLifetime + 1ms, false)}},
      // The page is held while its window is up: the rest of the press the
      // window came in reaches the program only once it is closed.
      {"presses reported while the window is up give nothing",
       {allowed(1s), press(2s), close(3s), refused(3100ms, PrintRefusal::kNoPress)}},
      {"presses reported just after the window closed give nothing",
       {allowed(1s), close(3s), press(3s + 5ms), press(3s + kLifetime),
        refused(3s + kLifetime + 10ms, PrintRefusal::kNoPress)}},
      {"a press once the window has been closed for a gesture's life gives a print",
       {allowed(1s), close(3s), press(3s + kLifetime + 1ms), allowed(3s + kLifetime + 5ms, true)}},
      // A print in a sandboxed frame's gesture may be that frame's.
      {"a press in a sandboxed frame holds the page's first print back",
       {press(0s, sandboxed), refused(10ms, PrintRefusal::kFramePress), allowed(kLifetime + 1ms)}},
      {"a press in the page followed by a sandboxed frame's report is refused",
       {allowed(1s), close(2s), press(5s), press(5s + 5ms, sandboxed),
        refused(5s + 10ms, PrintRefusal::kFramePress)}},
      {"a sandboxed frame's press gives no print back",
       {allowed(1s), close(2s), press(5s, sandboxed),
        refused(5s + kLifetime + 1ms, PrintRefusal::kNoPress)}},
      {"a frame that may open only scheme handlers holds prints back too",
       {press(0s, schemes_only), refused(10ms, PrintRefusal::kFramePress)}},
      {"the page's press after a sandboxed frame's gesture is over prints",
       {allowed(1s), close(2s), press(5s, sandboxed), press(5s + kLifetime + 1ms),
        allowed(5s + kLifetime + 5ms, true)}},
      {"an open window is refused before the frame is looked at",
       {allowed(1s), press(1100ms, sandboxed), refused(1200ms, PrintRefusal::kWindowOpen)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Clock::time_point start = Clock::now();
    PrintGate gate;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      const Step& step = row.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (step.kind) {
        case Step::kPress:
          gate.note_activation(step.press, start + step.at);
          break;
        case Step::kClose:
          gate.window_closed(start + step.at);
          EXPECT_FALSE(gate.window_open());
          break;
        case Step::kPrint: {
          const PrintDecision decision = gate.decide(start + step.at);
          EXPECT_EQ(decision.refusal, step.refusal);
          if (decision.allowed()) {
            EXPECT_EQ(decision.after_press, step.after_press);
            gate.window_opened();
          }
          break;
        }
      }
    }
  }
}

// An allowed print whose window never came up (WebKit found no window to
// put it on) still used up its print, and a refusal uses up nothing.
TEST(PrintGate, ARefusalUsesNothingUp) {
  const Clock::time_point start = Clock::now();
  PrintGate gate;
  gate.note_activation(FrameActivation::kSandboxed, start);
  EXPECT_EQ(gate.decide(start + 10ms).refusal, PrintRefusal::kFramePress);
  EXPECT_TRUE(gate.decide(start + kLifetime + 1ms).allowed());
  EXPECT_FALSE(gate.window_open());
  EXPECT_EQ(gate.decide(start + kLifetime + 2ms).refusal, PrintRefusal::kNoPress);
}

}  // namespace
}  // namespace qm::app
