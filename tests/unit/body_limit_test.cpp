/*
 * Checks the arithmetic that keeps a request body within its cap: how many bytes the next read may
 * ask for, what a finished read means for the body, and how a refusal is worded. Small made-up
 * caps keep the numbers readable, and further rows repeat the edges with the real one.
 */
#include "app/body_limit.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

TEST(BodyLimitTest, ReadsNeverAskForMoreThanOneBytePastTheCap) {
  struct Row {
    const char* name;
    std::size_t have, buffer, cap, size;
  };
  // The size is the smaller of the buffer and what is left up to one byte past the cap: with 900
  // of 1000 bytes read, 1000 + 1 - 900 = 101. At 1001 nothing is left, so the result is 0.
  const Row rows[] = {
      {"empty so far: a whole buffer", 0, 256, 1000, 256},
      {"near the cap: up to the cap and one more", 900, 256, 1000, 101},
      {"at the cap: the one byte that tells", 1000, 256, 1000, 1},
      {"past the cap: nothing more", 1001, 256, 1000, 0},
      {"the real cap and chunk", 0, kRequestBodyChunk, kMaxRequestBody, kRequestBodyChunk},
      {"the real cap, last chunk", kMaxRequestBody - 10, kRequestBodyChunk, kMaxRequestBody, 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(body_read_size(row.have, row.buffer, row.cap), row.size);
  }
}

TEST(BodyLimitTest, ProgressAfterARead) {
  struct Row {
    const char* name;
    std::size_t have, count;
    BodyProgress progress;
  };
  // Here `have` already includes the `count` bytes of the last read: 64 MiB with a count of 1 is
  // still within the cap. Only a count of 0 ends the body.
  const Row rows[] = {
      {"empty body", 0, 0, BodyProgress::Complete},
      {"a short read is not the end", 10, 3, BodyProgress::More},
      {"the end of the stream", 10, 0, BodyProgress::Complete},
      {"exactly at the cap, more to come", 64 * kMiB, 1, BodyProgress::More},
      {"exactly at the cap, ended", 64 * kMiB, 0, BodyProgress::Complete},
      {"one byte over", 64 * kMiB + 1, 1, BodyProgress::TooLarge},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(body_progress(row.have, row.count), row.progress);
  }
}

TEST(BodyLimitTest, RefusalTexts) {
  EXPECT_EQ(body_too_large_text(), "request body is larger than 64 MiB");
  // A cap that is no whole number of MiB is given in bytes.
  EXPECT_EQ(body_too_large_text(1000), "request body is larger than 1000 bytes");
  EXPECT_EQ(body_read_error_text("Connection reset"),
            "could not read the request body: Connection reset");
}

}  // namespace
}  // namespace qm::app
