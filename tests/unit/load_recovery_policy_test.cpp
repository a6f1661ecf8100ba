// The timing and key decisions of load recovery: back-off, when to retry,
// the window keys (reload, Ctrl+Q) and what follows a web process end.
#include <gtest/gtest.h>

#include "app/crash_policy.h"
#include "app/reload_keys.h"
#include "app/retry_policy.h"

namespace qm::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RetryDelayTest, DoublesFromTwoSecondsUpToAMinute) {
  const unsigned expected[] = {2, 4, 8, 16, 32, 60, 60};
  for (unsigned tries = 0; tries < std::size(expected); ++tries) {
    SCOPED_TRACE(tries);
    EXPECT_EQ(retry_delay(tries), seconds(expected[tries]));
  }
  EXPECT_EQ(retry_delay(31), seconds(60));
  EXPECT_EQ(retry_delay(~0u), seconds(60));
}

TEST(ShouldRetryNowTest, OneTryAtATimeForAWindowSomeoneSees) {
  RetryState ready;
  ready.retryable_page_shown = true;
  ready.window_seen = true;
  ready.since_last_try = seconds(5);
  struct Row {
    const char* name;
    RetryState state;
    bool timer;
    bool network;
  };
  auto with = [&](auto change) {
    RetryState s = ready;
    change(s);
    return s;
  };
  const Row rows[] = {
      {"ready", ready, true, true},
      {"never tried before", with([](RetryState& s) { s.since_last_try = milliseconds::max(); }),
       true, true},
      {"no retryable page", with([](RetryState& s) { s.retryable_page_shown = false; }), false,
       false},
      {"a try is running", with([](RetryState& s) { s.try_in_flight = true; }), false, false},
      {"window hidden or minimised", with([](RetryState& s) { s.window_seen = false; }), false,
       false},
      // The network signal can come in bursts; the timer is paced already.
      {"network signal right after a try",
       with([](RetryState& s) { s.since_last_try = milliseconds(1999); }), true, false},
      {"network signal two seconds after",
       with([](RetryState& s) { s.since_last_try = seconds(2); }), true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(should_retry_now(RetryTrigger::Timer, row.state), row.timer);
    EXPECT_EQ(should_retry_now(RetryTrigger::NetworkAvailable, row.state), row.network);
  }
}

TEST(WindowKeyActionTest, MapsTheReloadKeysAndCtrlQOnly) {
  struct Row {
    const char* name;
    KeyPress key;
    KeyAction action;
  };
  const Row rows[] = {
      {"F5", {kKeyF5}, KeyAction::Reload},
      {"Shift+F5", {kKeyF5, false, true}, KeyAction::ReloadBypassingCache},
      {"Ctrl+R", {kKeyLowerR, true}, KeyAction::Reload},
      {"Ctrl+Shift+R", {kKeyUpperR, true, true}, KeyAction::ReloadBypassingCache},
      {"Ctrl+R with Caps Lock", {kKeyUpperR, true}, KeyAction::Reload},
      {"plain r is typing", {kKeyLowerR}, KeyAction::None},
      {"Shift+R is typing", {kKeyUpperR, false, true}, KeyAction::None},
      {"Ctrl+F5", {kKeyF5, true}, KeyAction::None},
      {"Alt+F5", {kKeyF5, false, false, true}, KeyAction::None},
      {"Ctrl+Alt+R", {kKeyLowerR, true, false, true}, KeyAction::None},
      {"Super+R", {kKeyLowerR, true, false, false, true}, KeyAction::None},
      {"F6", {0xffc3}, KeyAction::None},
      {"Ctrl+Q", {kKeyLowerQ, true}, KeyAction::Quit},
      {"Ctrl+Q with Caps Lock", {kKeyUpperQ, true}, KeyAction::Quit},
      {"Ctrl+Shift+Q", {kKeyUpperQ, true, true}, KeyAction::None},
      {"Ctrl+Shift+Q with Caps Lock", {kKeyLowerQ, true, true}, KeyAction::None},
      {"plain q is typing", {kKeyLowerQ}, KeyAction::None},
      {"Shift+Q is typing", {kKeyUpperQ, false, true}, KeyAction::None},
      {"Alt+Q", {kKeyLowerQ, false, false, true}, KeyAction::None},
      {"Ctrl+Alt+Q", {kKeyLowerQ, true, false, true}, KeyAction::None},
      {"Ctrl+Super+Q", {kKeyLowerQ, true, false, false, true}, KeyAction::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(window_key_action(row.key), row.action);
  }
}

TEST(AfterProcessEndTest, ReloadsOnceAMinuteThenShowsTheCrashPage) {
  struct Row {
    const char* name;
    ProcessEnd reason;
    std::optional<milliseconds> since_previous;
    CrashAction action;
  };
  const Row rows[] = {
      {"first crash", ProcessEnd::Crashed, std::nullopt, CrashAction::Reload},
      {"first memory limit", ProcessEnd::ExceededMemoryLimit, std::nullopt, CrashAction::Reload},
      {"again at once", ProcessEnd::Crashed, milliseconds(300), CrashAction::ShowCrashPage},
      {"again within the minute", ProcessEnd::ExceededMemoryLimit, milliseconds(59999),
       CrashAction::ShowCrashPage},
      {"again after a minute", ProcessEnd::Crashed, seconds(60), CrashAction::Reload},
      {"ended by the program", ProcessEnd::EndedByProgram, std::nullopt, CrashAction::Nothing},
      {"ended by the program soon after a crash", ProcessEnd::EndedByProgram, milliseconds(10),
       CrashAction::Nothing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(after_process_end(row.reason, row.since_previous), row.action);
  }
}

}  // namespace
}  // namespace qm::app
