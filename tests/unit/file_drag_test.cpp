/*
 * Drives a drag-and-drop state machine through scripted steps and checks its reports, which drops
 * it takes and the phase it ends in. run() feeds the steps of a case to one FileDragState and
 * collects the reports in order. A leave is not reported at once but by a deferred callback, so a
 * drop or new data that comes first can take its place. Separate checks cover turning URIs into
 * file paths.
 */
#include "app/file_drag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::app {
namespace {

using Kind = DragReport::Kind;

// One step of a drag as GTK delivers it to the view.
struct Motion {
  int x, y;
};
// Carries URIs as they arrive, still percent-encoded; the reports are expected to hold decoded
// paths.
struct Data {
  std::vector<std::string> uris;
};
struct Leave {};
struct Idle {};  // The deferred leave callback runs.
struct Drop {
  int x, y;
};
using Step = std::variant<Motion, Data, Leave, Idle, Drop>;

// What the glue sees from the machine for one step.
struct Outcome {
  std::optional<DragReport> report;
  bool schedule_idle = false;
  bool drop_taken = false;
};

// Runs the steps like the glue does: a scheduled idle callback runs only at
// an Idle step, and only as many times as it was scheduled.
std::vector<DragReport> run(FileDragState& state, const std::vector<Step>& steps,
                            std::vector<bool>* drops_taken = nullptr) {
  std::vector<DragReport> reports;
  // Counts leaves whose deferred half has not run yet. Callbacks still pending after the last step
  // are dropped, which lets a case observe the phase between a leave and its callback.
  int pending_idles = 0;
  for (const Step& step : steps) {
    if (auto* m = std::get_if<Motion>(&step)) {
      // A motion before any data gives no report, but its position is kept and used by the enter
      // report that follows.
      if (auto r = state.motion({m->x, m->y})) reports.push_back(*r);
    } else if (auto* d = std::get_if<Data>(&step)) {
      // Unlike the other steps, new data gives a report every time, even when the view is already
      // being hovered.
      reports.push_back(state.uris_received(d->uris));
    } else if (std::holds_alternative<Leave>(step)) {
      if (state.leave()) ++pending_idles;
    } else if (std::holds_alternative<Idle>(step)) {
      // One Idle step runs the whole backlog. A callback overtaken by a drop or a new enter still
      // runs, but returns no report.
      for (; pending_idles > 0; --pending_idles)
        if (auto r = state.deferred_leave()) reports.push_back(*r);
    } else if (auto* p = std::get_if<Drop>(&step)) {
      auto r = state.drop({p->x, p->y});
      // Refused drops are recorded too, so the list has one entry per Drop step and tells a
      // refusal from no drop at all.
      if (drops_taken) drops_taken->push_back(r.has_value());
      if (r) reports.push_back(*r);
    }
  }
  return reports;
}

// The second URI holds %20, which must appear as a space in kPaths, so the cases also check that
// paths are decoded.
const std::vector<std::string> kUris = {"file:///tmp/a.txt", "file:///tmp/b%20c.png"};
const std::vector<std::string> kPaths = {"/tmp/a.txt", "/tmp/b c.png"};

struct DragCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<DragReport> expected;
  // Stays empty for a case without a Drop step.
  std::vector<bool> drops_taken;
  DragPhase final_phase;
};

class FileDrag : public testing::TestWithParam<DragCase> {};

TEST_P(FileDrag, ReportsAndPhases) {
  const DragCase& c = GetParam();
  // A fresh machine for each case, so no phase, position or paths carry over.
  FileDragState state;
  EXPECT_EQ(state.phase(), DragPhase::kIdle);
  std::vector<bool> drops_taken;
  EXPECT_EQ(run(state, c.steps, &drops_taken), c.expected);
  EXPECT_EQ(drops_taken, c.drops_taken);
  EXPECT_EQ(state.phase(), c.final_phase);
}

// A drop is taken only straight after a leave, before its callback runs. In the first case the
// data enters at the stored 10,20, the motion gives an over report without paths, the leave only
// schedules, the drop reports the paths, and the late callback finds nothing to do. Data with no
// motion before it enters at 0,0. A taken drop uses up the drag, so the second one in
// SecondDropHasNoPaths is refused.
const DragCase kDragCases[] = {
    {"EnterOverDropGivesNoLeave",
     // GTK's order: the data arrives during the first motion, then more
     // motions, then a leave right before the drop.
     {Motion{10, 20}, Data{kUris}, Motion{11, 21}, Leave{}, Drop{12, 22}, Idle{}},
     {{Kind::kEnter, kPaths, {10, 20}},
      {Kind::kOver, {}, {11, 21}},
      {Kind::kDrop, kPaths, {12, 22}}},
     {true},
     DragPhase::kIdle},
    {"EnterThenLeaveAfterIdle",
     {Motion{5, 6}, Data{kUris}, Motion{7, 8}, Leave{}, Idle{}},
     {{Kind::kEnter, kPaths, {5, 6}}, {Kind::kOver, {}, {7, 8}}, {Kind::kLeave, {}, {}}},
     {},
     DragPhase::kIdle},
    {"LeaveBeforeIdleLeavesPhaseLeft",
     {Motion{5, 6}, Data{kUris}, Leave{}},
     {{Kind::kEnter, kPaths, {5, 6}}},
     {},
     DragPhase::kLeft},
    {"ReenterBeforeIdleCancelsLeave",
     {Motion{1, 1}, Data{kUris}, Leave{}, Motion{2, 2}, Data{kUris}, Idle{}},
     {{Kind::kEnter, kPaths, {1, 1}}, {Kind::kEnter, kPaths, {2, 2}}},
     {},
     DragPhase::kHovering},
    {"DropInPhaseIdleNotHandled", {Motion{1, 1}, Drop{1, 1}}, {}, {false}, DragPhase::kIdle},
    {"DropWhileHoveringNotHandled",
     {Data{kUris}, Drop{3, 3}},
     {{Kind::kEnter, kPaths, {0, 0}}},
     {false},
     DragPhase::kHovering},
    {"DropAfterDeferredLeaveNotHandled",
     {Data{kUris}, Leave{}, Idle{}, Drop{3, 3}},
     {{Kind::kEnter, kPaths, {0, 0}}, {Kind::kLeave, {}, {}}},
     {false},
     DragPhase::kIdle},
    {"SecondDropHasNoPaths",
     {Data{kUris}, Leave{}, Drop{3, 3}, Leave{}, Drop{4, 4}},
     {{Kind::kEnter, kPaths, {0, 0}}, {Kind::kDrop, kPaths, {3, 3}}},
     {true, false},
     DragPhase::kIdle},
    {"LeaveInPhaseIdleIgnored", {Leave{}, Idle{}}, {}, {}, DragPhase::kIdle},
    {"MotionWithoutDataOnlyRecords",
     {Motion{9, 9}, Motion{8, 8}, Data{{"file:///x"}}},
     {{Kind::kEnter, {"/x"}, {8, 8}}},
     {},
     DragPhase::kHovering},
    {"NewListReplacesPaths",
     {Data{{"file:///old"}}, Data{{"file:///new"}}, Leave{}, Drop{1, 2}},
     {{Kind::kEnter, {"/old"}, {0, 0}},
      {Kind::kEnter, {"/new"}, {0, 0}},
      {Kind::kDrop, {"/new"}, {1, 2}}},
     {true},
     DragPhase::kIdle},
};

// The case name becomes part of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FileDrag, testing::ValuesIn(kDragCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathFromUri, DecodesFileAddresses) {
  // Decoding is not limited to file addresses: the https row keeps its scheme and still gets its
  // %20 turned into a space. An encoded NUL or a malformed escape gives no path at all.
  struct Row {
    const char* name;
    const char* uri;
    std::optional<std::string> expected;
  } rows[] = {
      {"plain", "file:///home/ann/a.txt", "/home/ann/a.txt"},
      {"space", "file:///tmp/my%20file.txt", "/tmp/my file.txt"},
      {"non-ascii", "file:///tmp/%C3%A9t%C3%A9%20%E6%97%A5.txt", "/tmp/été 日.txt"},
      {"raw non-ascii", "file:///tmp/été.txt", "/tmp/été.txt"},
      {"escaped slash and percent", "file:///tmp/a%2Fb%25", "/tmp/a/b%"},
      {"not a file address", "https://example.test/x%20y", "https://example.test/x y"},
      {"encoded NUL rejected", "file:///tmp/a%00b", std::nullopt},
      {"bad escape rejected", "file:///tmp/a%zz", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(path_from_uri(row.uri), row.expected);
  }
  // An address that cannot be decoded is left out, and the rest of the list is still returned.
  EXPECT_EQ(paths_from_uris({"file:///a%00", "file:///b"}), std::vector<std::string>{"/b"});
}

}  // namespace
}  // namespace qm::app
