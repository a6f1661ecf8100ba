// When the program tries a failed address again by itself: a back-off timer
// and the desktop's "network is back", one try at a time, never while
// nobody can see the window.
#pragma once

#include <chrono>

namespace qm::app {

// The wait before the automatic try after `failed_tries` failed ones:
// 2, 4, 8, 16, 32 seconds, then 60 seconds for good.
std::chrono::seconds retry_delay(unsigned failed_tries);

enum class RetryTrigger {
  Timer,             // the back-off wait is over
  NetworkAvailable,  // GNetworkMonitor said the network is available
};

struct RetryState {
  bool retryable_page_shown = false;  // the error page of a network failure
  bool try_in_flight = false;         // a load of the address is running
  bool window_seen = false;           // mapped, visible and not minimised
  // Time since the last try began; a burst of "network-changed" signals
  // (a flapping link, a VPN coming up) must not become a burst of loads.
  std::chrono::milliseconds since_last_try{std::chrono::milliseconds::max()};
};

// The shortest gap between two tries that the network signal starts.
inline constexpr std::chrono::seconds kMinimumNetworkRetryGap{2};

bool should_retry_now(RetryTrigger trigger, const RetryState& state);

}  // namespace qm::app
