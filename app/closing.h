// What a close request of the window does with its page. A page that asks
// before it loses work (a beforeunload handler, after the user has used the
// page) gets its "leave this page?" question once; nothing else holds the
// close back, and no page can keep the user from closing: a second close
// request while the question is up, or no answer within kAnswerBound,
// closes regardless. The page's pagehide and visibilitychange then run
// while the program's main loop goes on, for at most kPageHideWait.
#pragma once

#include <chrono>

namespace qm::app {

// The words of the question, the program's own (WebKit shows no text of
// the page's: a page cannot word it).
inline constexpr const char* kLeaveQuestion = "Leave this page?";
inline constexpr const char* kLeaveQuestionDetail = "Changes you made may not be saved.";
inline constexpr const char* kStayButton = "_Stay";
inline constexpr const char* kLeaveButton = "_Leave";

enum class CloseStep {
  kAskPage,   // let the page say whether it may go (WebKit asks the user if it must)
  kCloseNow,  // close the window without asking
};

struct CloseState {
  bool page_answers = false;  // a page runs in a web process that answers
  bool asking = false;        // the page was asked already, and no answer came
};

CloseStep close_step(const CloseState& state);

// How long the window waits for the page's answer before it closes anyway.
inline constexpr std::chrono::seconds kAnswerBound{10};
// How long the program runs on after its last window has gone, so that the
// closed pages' pagehide, visibilitychange and unload handlers (and the
// beacons they send) are delivered.
inline constexpr std::chrono::milliseconds kPageHideWait{1000};

}  // namespace qm::app
