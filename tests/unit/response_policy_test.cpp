/*
 * Checks the choice between leaving a response to the view and downloading it, and whether an
 * error page must go with the download. The decision follows from four facts alone.
 */
#include "app/response_policy.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(ResponsePolicyTest, SavesWhatTheViewCannotShowAndSaysSoWhenNothingElseIsShown) {
  struct Row {
    const char* name;
    ResponseFacts facts;
    ResponseDecision decision;
  };
  // An attachment is saved even if the view could show its type. The error page is added only when
  // a main-frame response is saved before a server page is shown; a frame's download does not need
  // it.
  constexpr ResponseDecision kShow{ResponseAction::kLeave, false};
  constexpr ResponseDecision kSave{ResponseAction::kDownload, false};
  constexpr ResponseDecision kSaveWithErrorPage{ResponseAction::kDownload, true};
  // {mime type supported, attachment, main frame, server page shown}
  const Row rows[] = {
      {"a page the view shows", {true, false, true, true}, kShow},
      {"a page during the hand-over", {true, false, true, false}, kShow},
      {"a frame's page", {true, false, false, true}, kShow},
      {"unshowable answer under a page", {false, false, true, true}, kSave},
      {"unshowable answer in a frame", {false, false, false, true}, kSave},
      {"unshowable answer in a frame of the loading page", {false, false, false, false}, kSave},
      {"attachment under a page", {true, true, true, true}, kSave},
      {"unshowable answer to the hand-over", {false, false, true, false}, kSaveWithErrorPage},
      {"attachment to the hand-over", {true, true, true, false}, kSaveWithErrorPage},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(decide_response(row.facts), row.decision);
  }
}

}  // namespace
}  // namespace qm::app
