// The timing decisions of load recovery: the wait for a server's answer,
// back-off, when to retry and what follows a web process end.
#include <gtest/gtest.h>

#include "app/load_recovery.h"

namespace qm::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The wait is 2 seconds doubled once per earlier try: 4 tries give 32 seconds, and 5 would give
// 64, which is cut to 60.
TEST(RetryDelayTest, DoublesFromTwoSecondsUpToAMinute) {
  const unsigned expected[] = {2, 4, 8, 16, 32, 60, 60};
  for (unsigned tries = 0; tries < std::size(expected); ++tries) {
    SCOPED_TRACE(tries);
    EXPECT_EQ(retry_delay(tries), seconds(expected[tries]));
  }
  // The limit has to apply before the doubling overflows. In 32 bits, 2 shifted left by 31 is 0,
  // which would mean no wait at all, and a shift by ~0u is undefined.
  EXPECT_EQ(retry_delay(31), seconds(60));
  EXPECT_EQ(retry_delay(~0u), seconds(60));
}

TEST(ShouldRetryNowTest, OneTryAtATimeForAWindowSomeoneSees) {
  // try_in_flight keeps its default, which has to be false for the "ready" row to allow a try.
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
  // Copies the ready state and changes one field, so each row shows the effect of that field
  // alone.
  auto with = [&](auto change) {
    RetryState s = ready;
    change(s);
    return s;
  };
  // A shown retryable page, a seen window and no running try are needed for both triggers. The
  // network signal also needs 2 seconds since the last try: 1999 ms is refused and 2000 ms is
  // enough. milliseconds::max() stands for no earlier try, so the gap may be compared but not
  // added to, which would overflow.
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

TEST(AfterProcessEndTest, ReloadsOnceAMinuteThenShowsTheCrashPageOnce) {
  struct Row {
    const char* name;
    ProcessEnd reason;
    // Time since the previous process end; nullopt when there was none, which counts as long
    // enough ago to reload.
    std::optional<milliseconds> since_previous;
    bool crash_page_shown;
    CrashAction action;
  };
  // The minute is exclusive: after 59999 ms the crash page is shown, after exactly 60 seconds the
  // page is reloaded. Two cases come before the timing: an end caused by the program, and a crash
  // page already shown, which gives Nothing even after 90 seconds.
  const Row rows[] = {
      {"first crash", ProcessEnd::Crashed, std::nullopt, false, CrashAction::Reload},
      {"first memory limit", ProcessEnd::ExceededMemoryLimit, std::nullopt, false,
       CrashAction::Reload},
      {"again at once", ProcessEnd::Crashed, milliseconds(300), false, CrashAction::ShowCrashPage},
      {"again within the minute", ProcessEnd::ExceededMemoryLimit, milliseconds(59999), false,
       CrashAction::ShowCrashPage},
      {"again after a minute", ProcessEnd::Crashed, seconds(60), false, CrashAction::Reload},
      {"ended by the program", ProcessEnd::EndedByProgram, std::nullopt, false,
       CrashAction::Nothing},
      {"ended by the program soon after a crash", ProcessEnd::EndedByProgram, milliseconds(10),
       false, CrashAction::Nothing},
      // The crash page's own process ended: loading it again would only
      // start the next process that ends, without a pause.
      {"while the crash page loads", ProcessEnd::Crashed, milliseconds(70), true,
       CrashAction::Nothing},
      {"while the crash page shows, after a minute", ProcessEnd::ExceededMemoryLimit, seconds(90),
       true, CrashAction::Nothing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(after_process_end(row.reason, row.since_previous, row.crash_page_shown), row.action);
  }
}

// The wait starts only for Started or Redirected, with a web address that is not the program's own
// page. Every other combination in the table stops it.
TEST(AnswerWaitTest, OnlyARequestToAServerWaitsAndAnyAnswerEndsTheWait) {
  struct Row {
    const char* name;
    LoadStep step;
    bool web_address;
    bool own_page;
    AnswerWatch watch;
  };
  // The error page loads under the address that failed, so web_address is true for it and only
  // own_page tells it from a real request. Without that flag, showing the error would start a new
  // wait for a server nobody asked.
  const Row rows[] = {
      {"request to the hosted server", LoadStep::Started, true, false, AnswerWatch::Start},
      {"redirect: the new request gets the whole wait", LoadStep::Redirected, true, false,
       AnswerWatch::Start},
      {"the loading page asks no server", LoadStep::Started, false, false, AnswerWatch::Stop},
      {"the error page under the failed address", LoadStep::Started, true, true, AnswerWatch::Stop},
      {"redirect to a page that is no web address", LoadStep::Redirected, false, false,
       AnswerWatch::Stop},
      // Headers arrived: a body that comes slowly is never cut.
      {"response headers", LoadStep::ResponseArrived, true, false, AnswerWatch::Stop},
      {"committed", LoadStep::Committed, true, false, AnswerWatch::Stop},
      {"finished", LoadStep::Finished, true, false, AnswerWatch::Stop},
      {"failed", LoadStep::Failed, true, false, AnswerWatch::Stop},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(answer_watch(row.step, row.web_address, row.own_page), row.watch);
  }
  // Pins the length of the wait, so a change to the constant has to be made here as well.
  EXPECT_EQ(kNoAnswerBound, std::chrono::seconds(30));
}

// Differs from answer_watch at two steps. A redirect keeps the running wait instead of starting it
// again, and response headers do not end it, because no page of the server is visible until the
// commit.
TEST(ServerWaitTest, ALoadOfAServerWaitsUntilItsPageCommitsOrTheLoadEnds) {
  struct Row {
    const char* name;
    LoadStep step;
    bool web_address;
    bool own_page;
    ServerWait wait;
  };
  // Started can also end the wait: when the loading page or the error page starts, the load of the
  // server is over, though no Failed step need have been seen for it.
  const Row rows[] = {
      {"the hand-over's request", LoadStep::Started, true, false, ServerWait::Begin},
      {"the loading page again ends the wait", LoadStep::Started, false, false, ServerWait::End},
      {"the error page under the failed address", LoadStep::Started, true, true, ServerWait::End},
      // A server that answers every request with a redirect is still not
      // showing a page.
      {"redirect", LoadStep::Redirected, true, false, ServerWait::Keep},
      // The page shown stays until the new one commits, however slowly its
      // body comes.
      {"response headers", LoadStep::ResponseArrived, true, false, ServerWait::Keep},
      {"the server's page committed", LoadStep::Committed, true, false, ServerWait::End},
      {"the error page committed", LoadStep::Committed, true, true, ServerWait::End},
      {"finished", LoadStep::Finished, true, false, ServerWait::End},
      {"failed, or stopped after the no-answer bound", LoadStep::Failed, true, false,
       ServerWait::End},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(server_wait(row.step, row.web_address, row.own_page), row.wait);
  }
}

}  // namespace
}  // namespace qm::app
