#include "app/download_gate.h"

#include <algorithm>
#include <utility>

namespace qm::app {

const char* download_verdict_reason(DownloadVerdict verdict) {
  switch (verdict) {
    case DownloadVerdict::kAsked:
      return "the user's press asked for it";
    case DownloadVerdict::kHostedPage:
      return "the hosted application's page became a file";
    case DownloadVerdict::kUnasked:
      return "nobody asked for it; the one allowed until the next press";
    case DownloadVerdict::kRefused:
      return "nobody asked for it, and one was saved already since the last press";
  }
  return "";
}

void DownloadGate::note_press(Clock::time_point now) {
  last_press_ = now;
  ++presses_;
  unasked_left_ = true;
  refused_since_press_ = false;
}

void DownloadGate::note_navigation(std::string_view address, bool user_gesture,
                                   Clock::time_point now) {
  if (!user_gesture || !last_press_ || now - *last_press_ > kPressLifetime) return;
  add_waiting({std::string(address), DownloadVerdict::kAsked, now, presses_});
}

void DownloadGate::note_main_frame_file(std::string_view address, bool hosted,
                                        Clock::time_point now) {
  if (hosted) add_waiting({std::string(address), DownloadVerdict::kHostedPage, now});
}

DownloadGate::Decision DownloadGate::decide(std::string_view address, std::string_view also,
                                            Clock::time_point now) {
  std::optional<DownloadVerdict> waited = take_waiting(address, now);
  if (!waited && !also.empty() && also != address) waited = take_waiting(also, now);
  if (waited) return {*waited, false};
  if (unasked_left_) {
    unasked_left_ = false;
    return {DownloadVerdict::kUnasked, false};
  }
  const bool first = !refused_since_press_;
  refused_since_press_ = true;
  return {DownloadVerdict::kRefused, first};
}

void DownloadGate::add_waiting(Waiting entry) {
  if (waiting_.size() == kMaxWaiting) waiting_.pop_front();
  waiting_.push_back(std::move(entry));
}

std::optional<DownloadVerdict> DownloadGate::take_waiting(std::string_view address,
                                                          Clock::time_point now) {
  std::erase_if(waiting_, [&](const Waiting& entry) { return now - entry.at > kAnswerWait; });
  const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [&](const Waiting& entry) { return entry.address == address; });
  if (found == waiting_.end()) return std::nullopt;
  const Waiting taken = *found;
  waiting_.erase(found);
  // A press asks for one download: the other navigations of the same press
  // are no longer waited for.
  if (taken.verdict == DownloadVerdict::kAsked)
    std::erase_if(waiting_, [&](const Waiting& entry) {
      return entry.verdict == DownloadVerdict::kAsked && entry.press == taken.press;
    });
  return taken.verdict;
}

}  // namespace qm::app
