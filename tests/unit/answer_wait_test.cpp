/*
 * Checks which load steps start the wait for a server's answer and which end it, by passing one
 * step and two flags per table row to answer_watch. A last check pins the length of the wait.
 */
#include "app/answer_wait.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(AnswerWaitTest, OnlyARequestToAServerWaitsAndAnyAnswerEndsTheWait) {
  struct Row {
    const char* name;
    LoadStep step;
    bool web_address;
    bool own_page;
    AnswerWatch watch;
  };
  // Start needs three things at once here: a Started or Redirected step, a web address, and a page
  // that is not the program's own. The error page row differs from the first row in own_page
  // alone.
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
  // Compared as a duration, so the bound may change its unit but not its length.
  EXPECT_EQ(kNoAnswerBound, std::chrono::seconds(30));
}

}  // namespace
}  // namespace qm::app
