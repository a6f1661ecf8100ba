#include "app/download_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using Clock = DownloadGate::Clock;

// One thing that happens to a view's gate, at a time from the case's start.
struct Step {
  enum Kind { kPress, kNavigation, kGestureNavigation, kHostedFile, kForeignFile, kDownload } kind;
  Clock::duration at;
  std::string address;
  // For kDownload: what the gate must answer.
  DownloadVerdict verdict = DownloadVerdict::kRefused;
  bool first_refusal = false;
};

void run(const std::vector<Step>& steps) {
  DownloadGate gate;
  const Clock::time_point start{};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + step.address);
    const Clock::time_point now = start + step.at;
    switch (step.kind) {
      case Step::kPress:
        gate.note_press(now);
        break;
      case Step::kNavigation:
      case Step::kGestureNavigation:
        gate.note_navigation(step.address, step.kind == Step::kGestureNavigation, now);
        break;
      case Step::kHostedFile:
      case Step::kForeignFile:
        gate.note_main_frame_file(step.address, step.kind == Step::kHostedFile, now);
        break;
      case Step::kDownload: {
        const DownloadGate::Decision decided = gate.decide(step.address, "", now);
        EXPECT_EQ(decided.verdict, step.verdict);
        EXPECT_EQ(decided.first_refusal, step.first_refusal);
        break;
      }
    }
  }
}

constexpr auto kAsked = DownloadVerdict::kAsked;
constexpr auto kHosted = DownloadVerdict::kHostedPage;
constexpr auto kUnasked = DownloadVerdict::kUnasked;
constexpr auto kRefused = DownloadVerdict::kRefused;

TEST(DownloadGate, APageByItselfGetsOneDownloadUntilThePressAndOneMessageEachTime) {
  run({
      {Step::kDownload, 0ms, "/a", kUnasked},
      {Step::kDownload, 10ms, "/b", kRefused, true},
      {Step::kDownload, 20ms, "/c", kRefused, false},
      {Step::kDownload, 60s, "/d", kRefused, false},
      // A press anywhere gives the one back, and the next refusal is told
      // again.
      {Step::kPress, 61s, ""},
      {Step::kDownload, 70s, "/e", kUnasked},
      {Step::kDownload, 71s, "/f", kRefused, true},
  });
}

TEST(DownloadGate, APressAsksForTheFirstOfItsNavigationsThatBecomesADownload) {
  run({
      // A storm took the page's one.
      {Step::kDownload, 0ms, "/storm-0", kUnasked},
      {Step::kPress, 1s, ""},
      // The press's handler navigates two frames; the second answers first.
      {Step::kGestureNavigation, 1s + 5ms, "/page"},
      {Step::kGestureNavigation, 1s + 6ms, "/file"},
      {Step::kDownload, 1s + 10ms, "/storm-1", kUnasked},
      {Step::kDownload, 3s, "/file", kAsked},
      // The press had its one: its other navigation becoming a file later
      // is a download nobody asked for.
      {Step::kDownload, 4s, "/page", kRefused, true},
      {Step::kDownload, 5s, "/storm-2", kRefused, false},
  });
}

TEST(DownloadGate, WhatIsNotAskedForByAPressIsNotAsked) {
  run({
      {Step::kDownload, 0ms, "/taken", kUnasked},
      // No gesture, no press, a press too long ago, or a gesture WebKit
      // carried into a timer after the press's lifetime.
      {Step::kGestureNavigation, 1s, "/no-press"},
      {Step::kDownload, 1s + 1ms, "/no-press", kRefused, true},
      {Step::kPress, 2s, ""},
      {Step::kNavigation, 2s + 1ms, "/no-gesture"},
      {Step::kDownload, 2s + 2ms, "/other", kUnasked},
      {Step::kDownload, 2s + 3ms, "/no-gesture", kRefused, true},
      {Step::kGestureNavigation, 2s + DownloadGate::kPressLifetime + 1ms, "/late"},
      {Step::kDownload, 4s, "/late", kRefused, false},
  });
}

TEST(DownloadGate, AnAskedDownloadWaitsForAServerThatIsSlowToAnswerButNotForEver) {
  run({
      {Step::kPress, 0ms, ""},
      {Step::kGestureNavigation, 1ms, "/slow"},
      {Step::kPress, 1s, ""},
      {Step::kGestureNavigation, 1s + 1ms, "/never"},
      // Each press keeps its own: the later press's answer first.
      {Step::kDownload, 30s, "/never-mind", kUnasked},
      {Step::kDownload, DownloadGate::kAnswerWait, "/slow", kAsked},
      {Step::kDownload, 1s + 1ms + DownloadGate::kAnswerWait + 1ms, "/never", kRefused, true},
  });
}

TEST(DownloadGate, TheHostedApplicationsOwnPageBecomingAFileIsAlwaysSaved) {
  run({
      {Step::kDownload, 0ms, "/frame", kUnasked},
      {Step::kHostedFile, 1s, "https://app.example/report"},
      {Step::kHostedFile, 2s, "https://app.example/report"},
      {Step::kForeignFile, 3s, "https://other.example/file"},
      {Step::kDownload, 4s, "https://app.example/report", kHosted},
      {Step::kDownload, 5s, "https://app.example/report", kHosted},
      {Step::kDownload, 6s, "https://app.example/report", kRefused, true},
      {Step::kDownload, 7s, "https://other.example/file", kRefused, false},
  });
}

TEST(DownloadGate, APageThatNavigatesThousandsOfTimesInOnePressKeepsTheListBounded) {
  std::vector<Step> steps = {{Step::kPress, 0ms, ""}};
  for (int i = 0; i < 1000; ++i)
    steps.push_back({Step::kGestureNavigation, 1ms, "/n" + std::to_string(i)});
  // Only the last kMaxWaiting are waited for; the first is long gone.
  steps.push_back({Step::kDownload, 2ms, "/n0", kUnasked});
  steps.push_back({Step::kDownload, 3ms, "/n999", kAsked});
  steps.push_back({Step::kDownload, 4ms, "/n998", kRefused, true});
  run(steps);
}

TEST(DownloadGate, ADownloadAfterARedirectIsMatchedByEitherOfItsAddresses) {
  DownloadGate gate;
  const Clock::time_point start{};
  gate.note_press(start);
  gate.note_navigation("/go", true, start + 1ms);
  gate.note_main_frame_file("/files/hosted.pdf", true, start + 1ms);
  EXPECT_EQ(gate.decide("/go", "/files/report.pdf", start + 2s).verdict, kAsked);
  EXPECT_EQ(gate.decide("/redirected", "/files/hosted.pdf", start + 2s).verdict, kHosted);
  EXPECT_EQ(gate.decide("/go", "/files/other.pdf", start + 3s).verdict, kUnasked);
}

}  // namespace
}  // namespace qm::app
