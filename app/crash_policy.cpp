#include "app/crash_policy.h"

namespace qm::app {

CrashAction after_process_end(ProcessEnd reason,
                              std::optional<std::chrono::milliseconds> since_previous_end,
                              bool crash_page_shown) {
  if (reason == ProcessEnd::EndedByProgram || crash_page_shown) return CrashAction::Nothing;
  if (since_previous_end && *since_previous_end < kCrashRepeatWindow)
    return CrashAction::ShowCrashPage;
  return CrashAction::Reload;
}

}  // namespace qm::app
