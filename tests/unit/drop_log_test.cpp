/*
 * Checks dropped_request_log_line, which turns a running count of dropped requests into an
 * optional log line: one test compares the exact wording, the other counts the lines of a long
 * run.
 */
#include "app/drop_log.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qm::app {
namespace {

TEST(DropLogTest, TheFirstAndEveryPowerOfTenGetALine) {
  struct Row {
    std::uint64_t count;
    const char* line;  // null: no line
  };
  // The last two rows sit at the top of the type's range: 10^19 is the largest power of ten that
  // 64 unsigned bits hold, so working out the next one would overflow.
  const Row rows[] = {
      {0, nullptr},
      {1,
       "dropped a command request that carried a wrong invoke key (further ones are "
       "counted, with a line at the 10th, 100th, 1000th, ...)"},
      {2, nullptr},
      {9, nullptr},
      {10, "dropped 10 command requests that carried a wrong invoke key so far"},
      {11, nullptr},
      {20, nullptr},
      {99, nullptr},
      {100, "dropped 100 command requests that carried a wrong invoke key so far"},
      {101, nullptr},
      {1000, "dropped 1000 command requests that carried a wrong invoke key so far"},
      {20000, nullptr},
      {10000000000000000000ull,
       "dropped 10000000000000000000 command requests that carried a wrong invoke key "
       "so far"},
      {18446744073709551615ull, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    std::optional<std::string> line = dropped_request_log_line(row.count);
    if (row.line == nullptr) {
      EXPECT_FALSE(line.has_value()) << *line;
    } else {
      EXPECT_EQ(line, std::optional<std::string>(row.line));
    }
  }
}

TEST(DropLogTest, AFloodOfTwentyThousandWritesFiveLines) {
  int lines = 0;
  for (std::uint64_t count = 1; count <= 20000; ++count)
    lines += dropped_request_log_line(count).has_value() ? 1 : 0;
  // Counts 1, 10, 100, 1000 and 10000 give a line; 100000 lies beyond the loop.
  EXPECT_EQ(lines, 5);
}

}  // namespace
}  // namespace qm::app
