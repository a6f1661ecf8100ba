// The bound on requests waiting for their answer: a slot for each up to the
// limit, none beyond it, and every way a slot ends gives its place back
// exactly once, also when slots are taken and given back on many threads.
#include "app/waiting_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace qm::app {
namespace {

TEST(WaitingRequestsTest, NoSlotBeyondTheLimitAndEachEndGivesItsPlaceBack) {
  struct Row {
    const char* name;
    void (*end)(WaitingSlot& slot);
  };
  const Row rows[] = {
      {"released", [](WaitingSlot& slot) { slot.release(); }},
      {"released twice",
       [](WaitingSlot& slot) {
         slot.release();
         slot.release();
       }},
      {"destroyed", [](WaitingSlot& slot) { WaitingSlot gone = std::move(slot); }},
      // The moved-from slot, destroyed at the end of the row, must give
      // nothing back a second time.
      {"moved into a slot that held none",
       [](WaitingSlot& slot) {
         WaitingSlot target;
         target = std::move(slot);
       }},
      {"overwritten by an empty slot", [](WaitingSlot& slot) { slot = WaitingSlot(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WaitingRequests waiting(3);
    std::vector<WaitingSlot> slots;
    for (int i = 0; i < 3; ++i) {
      std::optional<WaitingSlot> slot = waiting.take();
      ASSERT_TRUE(slot);
      EXPECT_TRUE(slot->holds());
      slots.push_back(std::move(*slot));
    }
    EXPECT_FALSE(waiting.take()) << "a fourth slot beyond a limit of three";
    EXPECT_EQ(waiting.waiting(), 3u);

    row.end(slots[1]);
    EXPECT_FALSE(slots[1].holds());
    EXPECT_EQ(waiting.waiting(), 2u);
    std::optional<WaitingSlot> again = waiting.take();
    ASSERT_TRUE(again) << "the place given back is free again";
    EXPECT_FALSE(waiting.take());
    slots.clear();
    again.reset();
    EXPECT_EQ(waiting.waiting(), 0u);
  }
}

TEST(WaitingRequestsTest, ManyThreadsNeverHoldMoreThanTheLimit) {
  WaitingRequests waiting(4);
  std::atomic<std::size_t> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::optional<WaitingSlot> slot = waiting.take();
        if (!slot) continue;
        std::size_t now = waiting.waiting();
        std::size_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(most.load(), 4u);
  EXPECT_EQ(waiting.waiting(), 0u);
}

}  // namespace
}  // namespace qm::app
