/*
 * Checks a store that parks replies per owner under two limits, a count and a total of bytes.
 * Parking returns the replies pushed out, oldest first, and releasing hands back what one owner
 * still holds and leaves that owner empty. Each reply is a pointer to a number, so the ids in a
 * result show which replies left and in what order.
 */
#include "app/parked_requests.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm::app {
namespace {

using Parked = ParkedRequests<std::unique_ptr<int>>;
using Ids = std::vector<int>;

// Reads the ids without taking ownership. Every reply must be non-null, since each one is
// dereferenced.
Ids ids(const std::vector<std::unique_ptr<int>>& replies) {
  Ids out;
  for (const auto& reply : replies) out.push_back(*reply);
  return out;
}

TEST(ParkedRequestsTest, BeyondTheCountTheOldestGoFirstOnePerPark) {
  Parked parked({.count = 3, .bytes = 1000});
  Ids released;
  for (int id = 1; id <= 7; ++id) {
    Ids now = ids(parked.park("main", std::make_unique<int>(id), 10));
    // Each park past the count lets exactly one go: the cost stays flat.
    EXPECT_EQ(now.size(), id > 3 ? 1u : 0u) << id;
    released.insert(released.end(), now.begin(), now.end());
  }
  EXPECT_EQ(released, (Ids{1, 2, 3, 4}));
  EXPECT_EQ(parked.count("main"), 3u);
  EXPECT_EQ(parked.bytes("main"), 30u);
  EXPECT_EQ(ids(parked.release("main")), (Ids{5, 6, 7}));
}

TEST(ParkedRequestsTest, BodiesOverTheByteLimitLetTheOldestGo) {
  struct Row {
    const char* name;
    std::vector<std::size_t> sizes;  // parked in this order, ids from 1
    Ids released;
    Ids kept;
  };
  // With 10, 10, 10 and then 95 bytes the sum is 125. Dropping the oldest gives 115, then 105,
  // then 95, so three must go. With 10 and then 101, dropping the first still leaves 101, so the
  // new one goes too.
  const Row rows[] = {
      {"exactly the limit stays", {40, 60}, {}, {1, 2}},
      {"one byte over lets the oldest go", {40, 61}, {1}, {2}},
      {"a large one lets several go", {10, 10, 10, 95}, {1, 2, 3}, {4}},
      {"one alone over the limit goes at once", {10, 101}, {1, 2}, {}},
      {"empty bodies count only toward the count", {0, 0, 100, 0}, {1}, {2, 3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Parked parked({.count = 3, .bytes = 100});
    Ids released;
    int id = 0;
    for (std::size_t size : row.sizes) {
      Ids now = ids(parked.park("main", std::make_unique<int>(++id), size));
      released.insert(released.end(), now.begin(), now.end());
    }
    EXPECT_EQ(released, row.released);
    EXPECT_EQ(ids(parked.release("main")), row.kept);
    // Releasing must reset both totals, or later parks would be measured against replies already
    // gone.
    EXPECT_EQ(parked.count("main"), 0u);
    EXPECT_EQ(parked.bytes("main"), 0u);
  }
}

TEST(ParkedRequestsTest, OwnersAreKeptApartAndReleasedAlone) {
  // The limits hold for each owner, not for the sum over owners.
  Parked parked({.count = 2, .bytes = 1000});
  parked.park("main", std::make_unique<int>(1), 1);
  parked.park("other", std::make_unique<int>(2), 1);
  parked.park("main", std::make_unique<int>(3), 1);
  // A full "main" does not push out what "other" holds.
  EXPECT_EQ(ids(parked.park("main", std::make_unique<int>(4), 1)), (Ids{1}));
  EXPECT_EQ(parked.count("other"), 1u);

  EXPECT_EQ(ids(parked.release("main")), (Ids{3, 4}));
  EXPECT_TRUE(parked.release("main").empty());
  EXPECT_EQ(ids(parked.release("other")), (Ids{2}));
  EXPECT_TRUE(parked.release("never parked").empty());
}

}  // namespace
}  // namespace qm::app
