#include "app/closing.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(CloseStep, AsksARunningPageOnceAndNeverLetsItHoldTheClose) {
  struct Row {
    const char* name;
    CloseState state;
    CloseStep step;
  } rows[] = {
      {"a running page is asked", {true, false}, CloseStep::kAskPage},
      {"a second request while it is asked closes", {true, true}, CloseStep::kCloseNow},
      {"a page whose process ended or hangs cannot answer", {false, false}, CloseStep::kCloseNow},
      {"nor can it when asked already", {false, true}, CloseStep::kCloseNow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(close_step(row.state), row.step);
  }
}

}  // namespace
}  // namespace qm::app
