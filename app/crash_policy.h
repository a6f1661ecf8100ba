// What the window does when its web content process ends: load the page
// again once, or, when it ended a short while before too, say so and wait
// for the user.
#pragma once

#include <chrono>
#include <optional>

namespace qm::app {

enum class ProcessEnd {
  Crashed,
  ExceededMemoryLimit,
  EndedByProgram,  // webkit_web_view_terminate_web_process: on purpose
};

enum class CrashAction { Nothing, Reload, ShowCrashPage };

// Two ends closer together than this are a page that keeps failing.
inline constexpr std::chrono::seconds kCrashRepeatWindow{60};

// `since_previous_end` is the time since the process ended last, nothing
// when it has not ended before in this view. `crash_page_shown`: the view
// shows, or is loading, the page that says the process keeps ending; when
// even that page's process ends, nothing more is loaded (each new process
// would end the same way, in a loop without a pause), and the window waits
// for the user's reload.
CrashAction after_process_end(ProcessEnd reason,
                              std::optional<std::chrono::milliseconds> since_previous_end,
                              bool crash_page_shown);

}  // namespace qm::app
