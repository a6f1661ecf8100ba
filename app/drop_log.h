// How often the permission gate writes a line for a dropped command request
// (one that carried a wrong invoke key).
//
// A page can send such requests as fast as it likes; a line for each would
// let it fill standard error and the journal behind it. The line is a
// g_message, not a warning: a page causes it, so G_DEBUG=fatal-warnings must
// not turn it into an abort. The 1st drop of the
// run gets a line, so a probe is seen at once; after that only the 10th,
// 100th, 1000th, … do, each saying how many so far, so the log grows with the
// logarithm of the flood and still shows its size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::app {

// The text of the line for the `count`th dropped request of the run
// (counting from 1), or nothing when that one is not logged. Names no key.
std::optional<std::string> dropped_request_log_line(std::uint64_t count);

}  // namespace qm::app
