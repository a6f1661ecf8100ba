// Which downloads of one view are saved. Downloads are saved without a
// dialog, so a page must not be able to fill the download folder by itself:
// a download the user asked for (one for each press, in the frame that
// started it) and the hosted application's own top-level downloads are
// saved; any other page or frame gets one download until the user's next
// press, and the rest are refused.
//
// WebKit's "download-started" names neither the frame nor a gesture, but
// every download follows a policy decision for its address: a navigation
// whose action says whether a user gesture started it, or an answer the
// view turns into a download. So the gate notes those as they are decided
// and matches the download to them by its address when it starts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

enum class DownloadVerdict {
  kAsked,       // follows a press of the user, and is that press's one download
  kHostedPage,  // the hosted application's own page became a download
  kUnasked,     // nobody asked, but it is the one allowed until the next press
  kRefused,     // nobody asked, and the one allowed was taken already
};

// The words a debug line gives for `verdict`.
const char* download_verdict_reason(DownloadVerdict verdict);

class DownloadGate {
 public:
  using Clock = std::chrono::steady_clock;

  // How long after a press its navigation counts as asked for: as long as
  // WebKit carries a gesture into a page's timers.
  static constexpr std::chrono::milliseconds kPressLifetime{1000};
  // How long a navigation the user asked for, or a top-level answer of the
  // hosted application, waits for its download to start: the server may
  // take a while to answer, and only then does the answer become a file.
  static constexpr std::chrono::seconds kAnswerWait{120};
  // How many such waiting addresses are kept; the oldest goes first, so a
  // page that navigates a thousand times in one press cannot grow the list.
  static constexpr std::size_t kMaxWaiting = 16;

  // The user pressed a mouse button, a key or the screen in a frame of the
  // view (the frame's own press, not an event it borrowed from one
  // elsewhere). The press may make one download, and gives back the one a
  // page may start unasked.
  void note_press(Clock::time_point now);

  // A navigation of any frame was allowed to `address`; `user_gesture` is
  // WebKit's flag. Every navigation with a gesture within the press's
  // lifetime may be the one the press asked for (a later one in the same
  // frame stops an earlier one); the first of them whose answer becomes a
  // download is, and the others then are not.
  void note_navigation(std::string_view address, bool user_gesture, Clock::time_point now);

  // The main frame's answer from `address` became a download while the
  // main frame navigated to the hosted application (`hosted`).
  void note_main_frame_file(std::string_view address, bool hosted, Clock::time_point now);

  struct Decision {
    DownloadVerdict verdict = DownloadVerdict::kRefused;
    // The refusal is the first since the last press: it gets a message
    // line, the ones after it only debug lines.
    bool first_refusal = false;
  };

  // A download of `address` started; `also` is another address it goes by
  // (its answer's, after a redirect), or empty. Either may be the address
  // its navigation or answer was noted under.
  Decision decide(std::string_view address, std::string_view also, Clock::time_point now);

 private:
  struct Waiting {
    std::string address;
    DownloadVerdict verdict;
    Clock::time_point at;
    std::uint64_t press = 0;  // for kAsked, the press it followed
  };
  void add_waiting(Waiting entry);
  std::optional<DownloadVerdict> take_waiting(std::string_view address, Clock::time_point now);

  std::optional<Clock::time_point> last_press_;
  std::uint64_t presses_ = 0;
  bool unasked_left_ = true;
  bool refused_since_press_ = false;
  std::deque<Waiting> waiting_;
};

}  // namespace qm::app
