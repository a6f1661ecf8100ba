#include "app/closing.h"

namespace qm::app {

CloseStep close_step(const CloseState& state) {
  // A page whose process ended or hangs cannot answer, and a second
  // request while it was asked is the user insisting.
  if (!state.page_answers || state.asking) return CloseStep::kCloseNow;
  return CloseStep::kAskPage;
}

}  // namespace qm::app
