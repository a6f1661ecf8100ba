#include "app/closing.h"

namespace qm::app {

CloseStep close_step(const CloseState& state) {
  // A page whose process ended or hangs cannot answer, and a second
  // request while it was asked is the user insisting.
  if (!state.page_answers || state.asking) return CloseStep::kCloseNow;
  return CloseStep::kAskPage;
}

bool page_hide_wait_over(std::chrono::milliseconds elapsed, int web_processes,
                         std::optional<std::chrono::milliseconds> none_since) {
  if (elapsed >= kPageHideWait) return true;
  return web_processes == 0 && none_since && *none_since >= kBeaconTail;
}

bool runs_pages(std::string_view name) {
  // The kernel keeps 15 characters of a name: "WebKitWebProces".
  return name == "bwrap" || name.starts_with("WebKitWebProces");
}

}  // namespace qm::app
