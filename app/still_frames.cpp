/*
 * Decides whether a driven view needs extra frames and how long until the next is due.
 */
#include "app/still_frames.h"

namespace qm::app {

bool draws_without_compositing(const RenderPathInputs& variables, bool x11) {
  return webkit_switch_on(variables.disable_compositing) ||
         (x11 && webkit_switch_on(variables.disable_dmabuf));
}

bool needs_still_frames(const RenderPathInputs& variables, bool x11, bool automation) {
  return automation && draws_without_compositing(variables, x11);
}

std::chrono::milliseconds wait_for_still_frame(std::chrono::milliseconds since_last_frame) {
  // A negative age waits one full interval; the subtraction below would turn -50 ms into 300 ms.
  if (since_last_frame < std::chrono::milliseconds::zero()) return kStillFrameInterval;
  if (since_last_frame >= kStillFrameInterval) return std::chrono::milliseconds::zero();
  return kStillFrameInterval - since_last_frame;
}

}  // namespace qm::app
