// Where a navigation goes: addresses the view shows itself load in the view;
// addresses of the few schemes a page may hand to the desktop (mailto:,
// tel:, sms:) go to the desktop's handler for the scheme, at most once for
// each user gesture, and the view stays where it was; every other address is
// refused. A page's request for a new window never opens one: a web
// address it names goes to the desktop's browser under the same rules.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

// The scheme of an absolute address in lower case ("mailto" for
// "MailTo:someone@example.org"), or "" when the address does not start
// with a scheme followed by ":".
std::string address_scheme(std::string_view address);

// Whether the view shows addresses of this (lower-case) scheme itself: the
// web schemes, the ones WebKit handles on its own, and this program's
// private schemes.
bool shown_in_view(std::string_view scheme);

enum class NavigationRoute {
  kView,     // Load in the view, as any web address.
  kDesktop,  // Hand the address to the desktop's handler; the view stays.
  kRefused,  // Neither: nothing loads and nothing is launched.
};

// Why an address was refused.
enum class Refusal {
  kNone,       // Not refused.
  kScheme,     // Nothing on the desktop is given addresses of its scheme.
  kNoGesture,  // The page asked by itself, without a click or key press.
  kFrame,      // No recent press in a frame whose sandbox allows it.
  kSamePress,  // The press it follows has launched something already.
  kTooFast,    // More launches within a second than a person makes.
  kTooLong,    // Longer than any handler is given.
  kMethod,     // A form that posts: its fields cannot go with the address.
};

// The words a debug line gives for `refusal`.
const char* refusal_reason(Refusal refusal);

struct NavigationDecision {
  NavigationRoute route = NavigationRoute::kView;
  std::string scheme;  // Lower case; "" when the address has none.
  // For kDesktop, the address to hand over: the page's address, less what
  // the desktop's handler must not be given (desktop_address).
  std::string address;
  // For kRefused, why.
  Refusal refusal = Refusal::kNone;
};

// Whether a page may hand addresses of this (lower-case) scheme to the
// desktop's handler.
bool handed_to_desktop(std::string_view scheme);

// Whether a new-window request for an address of this (lower-case) scheme
// goes to the desktop's browser: http and https.
bool opened_in_browser(std::string_view scheme);

// The address a desktop handler is given for `address`, whose scheme is
// one handed_to_desktop accepts: a mailto: address without the fields that
// name files to attach, the others as they are.
std::string desktop_address(std::string_view address);

// What the frame a click or key press of the user went to may open on the
// desktop, judged from its sandbox and every enclosing one.
enum class FrameActivation {
  // Anything: the top frame, an unsandboxed frame, or one whose sandboxes
  // let its popups escape the sandbox or let it navigate the top frame. A
  // web page in the desktop's browser is no more than that frame could
  // show without the program.
  kMayLaunch,
  // The handlers of mailto:, tel: and sms:, not the browser: its sandboxes
  // allow popups (or top navigation to such schemes) but keep the popups
  // sandboxed, and the browser would show the page without the sandbox.
  kSchemeHandlersOnly,
  // Nothing.
  kSandboxed,
};

// The activation a frame's report names ("may-launch",
// "scheme-handlers-only", "sandboxed"); anything else counts as sandboxed.
FrameActivation frame_activation_from_report(std::string_view report);

// Whether the report is of the user's own press in the frame (a button,
// key or touch going down, or a click), marked " press" after the
// activation, rather than of an event the frame shares with a press
// elsewhere or the rest of a press already reported.
bool report_is_press(std::string_view report);

// The decision for each navigation of one view. It keeps the time of the
// last hand-over, so that a page cannot launch handler after handler, and of
// the last click or key press each kind of frame reported, so that a
// sandboxed frame cannot launch any.
class ExternalSchemeGate {
 public:
  using Clock = std::chrono::steady_clock;

  // Each press of the user launches at most one handler: a page's timers
  // that carry the press's gesture, or its click handler that opens three
  // windows, get the first. Presses do not wait for each other, so a person
  // who clicks a second link right after the first gets both; only a
  // script that launches faster than a person clicks meets this bound.
  static constexpr std::size_t kMaxLaunchesPerSecond = 4;

  // How long a reported click or key press counts. WebKit's navigation
  // action names no source frame, so the gate goes by the frames' reports:
  // a hand-over needs one from a frame that may launch within this time,
  // as long as a user gesture, timers included, lasts in WebKit, and none
  // from a sandboxed frame within it, since its gesture would still be
  // carried into that frame's timers.
  static constexpr std::chrono::milliseconds kActivationLifetime{1000};

  // The longest address a handler is given. A page's address goes to the
  // handler on its command line; this is a fraction of the 128 KiB that
  // Linux takes as one argument, and far more than a link a person follows.
  static constexpr std::size_t kMaxAddress = std::size_t{32} * 1024;

  // A click or key press of the user in a frame of the view, as the frame's
  // script reports it, before the navigation it may start. `press`: the
  // report is of a new press (a button, key or touch going down; see
  // report_is_press), not of the rest of one already reported or of an
  // event the frame shares with a press elsewhere.
  void note_activation(FrameActivation activation, Clock::time_point now, bool press = true);

  // `user_gesture`: the navigation follows a click or key press of the
  // user (WebKit's webkit_navigation_action_is_user_gesture).
  NavigationDecision decide(std::string_view address, bool user_gesture, Clock::time_point now);

  // A page's request for a new window (a link with a target, window.open(),
  // a form with a target), made with the HTTP `method` ("" when WebKit
  // names none), which the program never opens: http and https
  // addresses go to the desktop's browser (kDesktop), the schemes decide()
  // hands to the desktop go there as decide() would, on the same rules and
  // the same press; every other address is refused, the
  // program's own schemes and WebKit's included, since no window would show
  // them. A request that is not a GET (a form that posts) is refused
  // too: a handler is given only the address, and the same address without
  // the form's fields would show something else, or do something else, than
  // the user asked for. Never kView.
  NavigationDecision decide_new_window(std::string_view address, std::string_view method,
                                       bool user_gesture, Clock::time_point now);

  // A new window asked for without an address, or with about:blank, as a
  // page opens one to point it somewhere once its server has answered
  // (window.open('') and later `w.location = ...`). It is judged now, as a
  // window for the browser: the press that asks for it is the one its later
  // address goes to the browser with (WebKit no longer counts that later
  // navigation as the user's after a second). kNone: the program keeps an
  // unseen view for it.
  Refusal decide_blank_window(bool user_gesture, Clock::time_point now);

  // The first navigation of such a window away from about:blank: an http
  // or https address fetched with GET, of a length a handler is given, goes
  // to the browser (kDesktop); anything else opens nothing. The press was
  // counted when the window was asked for.
  static NavigationDecision blank_window_navigation(std::string_view address,
                                                    std::string_view method);

 private:
  // Whether a gesture at `now` may launch a handler, the browser when
  // `browser`; when it may, the launch uses up the press.
  Refusal admit(std::size_t address_length, bool user_gesture, bool browser, Clock::time_point now);

  std::uint64_t presses_ = 0;               // new presses reported so far
  std::uint64_t launched_press_ = 0;        // the press of the last launch (0: none yet)
  std::deque<Clock::time_point> launches_;  // within the last second
  std::optional<Clock::time_point> last_may_launch_;
  std::optional<Clock::time_point> last_schemes_only_;
  std::optional<Clock::time_point> last_sandboxed_;
};

}  // namespace qm::app
