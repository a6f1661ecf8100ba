#include "app/retry_policy.h"

namespace qm::app {

std::chrono::seconds retry_delay(unsigned failed_tries) {
  constexpr unsigned kCapSeconds = 60;
  // 2^6 = 64 is past the cap; stop doubling before the shift could overflow.
  if (failed_tries >= 5) return std::chrono::seconds(kCapSeconds);
  return std::chrono::seconds(2u << failed_tries);
}

bool should_retry_now(RetryTrigger trigger, const RetryState& state) {
  if (!state.retryable_page_shown || state.try_in_flight || !state.window_seen) return false;
  if (trigger == RetryTrigger::NetworkAvailable)
    return state.since_last_try >= kMinimumNetworkRetryGap;
  return true;
}

}  // namespace qm::app
