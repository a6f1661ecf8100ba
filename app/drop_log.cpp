/*
 * Picks by count alone which dropped requests get a log line, keeping no state.
 */
#include "app/drop_log.h"

namespace qm::app {

std::optional<std::string> dropped_request_log_line(std::uint64_t count) {
  // Zero must leave here: it divides by ten forever, so the loop would not end.
  if (count == 0) return std::nullopt;
  std::uint64_t rest = count;
  while (rest % 10 == 0) rest /= 10;
  // 1000 strips down to 1, but 20 stops at 2.
  if (rest != 1) return std::nullopt;
  if (count == 1)
    return "dropped a command request that carried a wrong invoke key (further ones are "
           "counted, with a line at the 10th, 100th, 1000th, ...)";
  return "dropped " + std::to_string(count) +
         " command requests that carried a wrong invoke key so far";
}

}  // namespace qm::app
