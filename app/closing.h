// What a close request of the window does with its page. A page that asks
// before it loses work (a beforeunload handler, after the user has used the
// page) gets its "leave this page?" question once; nothing else holds the
// close back, and no page can keep the user from closing: a second close
// request while the question is up, or no answer within kAnswerBound,
// closes regardless. The page's pagehide and visibilitychange then run
// while the program's main loop goes on, for at most kPageHideWait.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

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

// How long a closing window waits for its page to be left for an empty one
// (pagehide and unload run then) before it takes the view away regardless.
inline constexpr std::chrono::milliseconds kLeaveBound{2000};

// How long the window waits for the page's answer before it closes anyway.
inline constexpr std::chrono::seconds kAnswerBound{10};
// After its last window has gone, the program runs on until the closed
// pages' web processes have ended (they run the pages' pagehide,
// visibilitychange and unload handlers first), and kBeaconTail more for the
// network process to send what the handlers sent (beacons), at most
// kPageHideWait in all: a loaded machine may take a while, and a hung page
// must not keep the program.
inline constexpr std::chrono::milliseconds kPageHideWait{3000};
inline constexpr std::chrono::milliseconds kBeaconTail{500};

// Whether the wait is over, `elapsed` after it began, with `web_processes`
// still running; `none_since` is how long none has run (nothing while one
// still does).
bool page_hide_wait_over(std::chrono::milliseconds elapsed, int web_processes,
                         std::optional<std::chrono::milliseconds> none_since);

// Whether a process whose /proc comm is `name` runs a page: WebKit's web
// process, or the bubblewrap sandbox it runs inside.
bool runs_pages(std::string_view name);

}  // namespace qm::app
