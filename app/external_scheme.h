// Where a navigation goes: addresses the view shows itself load in the view;
// addresses of the few schemes a page may hand to the desktop (mailto:,
// tel:, sms:) go to the desktop's handler for the scheme, at most once for
// each user gesture, and the view stays where it was; every other address is
// refused.
#pragma once

#include <chrono>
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

struct NavigationDecision {
  NavigationRoute route = NavigationRoute::kView;
  std::string scheme;  // Lower case; "" when the address has none.
  // For kDesktop, the address to hand over: the page's address, less what
  // the desktop's handler must not be given (desktop_address).
  std::string address;
};

// Whether a page may hand addresses of this (lower-case) scheme to the
// desktop's handler.
bool handed_to_desktop(std::string_view scheme);

// The address a desktop handler is given for `address`, whose scheme is
// one handed_to_desktop accepts: a mailto: address without the fields that
// name files to attach, the others as they are.
std::string desktop_address(std::string_view address);

// Whether the frame a click or key press of the user went to may open a
// desktop handler: the top frame, or a frame whose sandbox (and every
// enclosing one) lets it open popups or navigate the top frame.
enum class FrameActivation {
  kMayLaunch,
  kSandboxed,
};

// The decision for each navigation of one view. It keeps the time of the
// last hand-over, so that a page cannot launch handler after handler, and of
// the last click or key press each kind of frame reported, so that a
// sandboxed frame cannot launch any.
class ExternalSchemeGate {
 public:
  using Clock = std::chrono::steady_clock;

  // Shortest time between two hand-overs. WebKit lets a user gesture carry
  // over into timers for up to a second after it; two seconds keeps the
  // timers of one click from launching a second handler, while a person
  // who clicks another link after that gets it opened.
  static constexpr std::chrono::milliseconds kLaunchInterval{2000};

  // How long a reported click or key press counts. WebKit's navigation
  // action names no source frame, so the gate goes by the frames' reports:
  // a hand-over needs one from a frame that may launch within this time,
  // as long as a user gesture, timers included, lasts in WebKit, and none
  // from a sandboxed frame within it, since its gesture would still be
  // carried into that frame's timers.
  static constexpr std::chrono::milliseconds kActivationLifetime{1000};

  // A click or key press of the user in a frame of the view, as the frame's
  // script reports it, before the navigation it may start.
  void note_activation(FrameActivation activation, Clock::time_point now);

  // `user_gesture`: the navigation follows a click or key press of the
  // user (WebKit's webkit_navigation_action_is_user_gesture).
  NavigationDecision decide(std::string_view address, bool user_gesture, Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_launch_;
  std::optional<Clock::time_point> last_may_launch_;
  std::optional<Clock::time_point> last_sandboxed_;
};

}  // namespace qm::app
