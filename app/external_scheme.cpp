#include "app/external_scheme.h"

#include <algorithm>

#include <array>

#include "app/http_text.h"

namespace qm::app {
namespace {

// What a frame's script adds to its report of the user's own press.
constexpr std::string_view kPressMark = " press";

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Loaded by WebKit in the view: the web schemes, WebKit's own (about:,
// data:, blob:, file:, resource: for GResources), and javascript:, which
// WebKit runs in the page rather than navigating; it is listed so that it
// can never reach a desktop handler. kiln: and ipc: are this program's own
// schemes (host/local_scheme.cpp, host/ipc_scheme.cpp).
constexpr std::array<std::string_view, 10> kViewSchemes = {
    "http", "https", "about", "data", "blob", "file", "resource", "javascript", "kiln", "ipc"};

// The schemes a page may hand to the desktop: each names something a
// person acts on in a program of their choice (write a mail, call or text a
// number), and the handler shows it to them before anything happens. Every
// other scheme is refused, because the desktop's handlers for the rest do
// things a page must not reach with one click: help viewers open any file
// they are given (ghelp:, help:, man:, info:), GVfs mounts shares and
// devices (smb:, sftp:, dav+sd:, gphoto2:, obex:, …) and GIO opens an address
// with no handler of its own as a file, with the program registered for the
// file's type. http and https are not listed: the view loads them itself
// (kViewSchemes), and only a new-window request sends them to the desktop's
// browser (opened_in_browser); a scheme added here needs a reason written
// beside it.
constexpr std::array<std::string_view, 3> kDesktopSchemes = {"mailto", "tel", "sms"};

// mailto: header fields that ask the mail program to attach a file. Mail
// programs have attached local files named by such fields (a page's
// "mailto:x@example.org?attach=/home/me/.ssh/id_ed25519"), so they never
// reach one.
constexpr std::array<std::string_view, 2> kAttachmentFields = {"attach", "attachment"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view scheme) {
  for (std::string_view entry : list)
    if (entry == scheme) return true;
  return false;
}

}  // namespace

std::string address_scheme(std::string_view address) {
  // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!is_ascii_letter(address[0])) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = address[i];
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return ascii_lower(address.substr(0, colon));
}

bool shown_in_view(std::string_view scheme) {
  return listed(kViewSchemes, scheme);
}

bool handed_to_desktop(std::string_view scheme) {
  return listed(kDesktopSchemes, scheme);
}

namespace {

// Whether the header field `field` ("name=value", or a bare name) names a
// file to attach. The name is compared as a mail program may read it: after
// percent-decoding, in any letter case, without the blanks and control
// characters around it and up to a NUL (a program in C reads "attach%00x"
// as "attach").
bool is_attachment_field(std::string_view field) {
  const std::string decoded = percent_decode(field);
  std::string_view name = decoded;
  name = name.substr(0, name.find('='));
  name = name.substr(0, name.find('\0'));
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  return listed(kAttachmentFields, ascii_lower(name));
}

// The length of the field separator at the start of `text`, or 0. Fields
// are separated by "&" (RFC 6068); "?" starts them. ";" and a later "?",
// and any of the three percent-encoded, are taken as separators too: a mail
// program that splits on them, or decodes the address before splitting it,
// must not find an attachment field hidden in another field's value. A
// field split where no program splits it comes back together unchanged,
// since every separator is kept as it was written.
std::size_t separator_length(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] == '&' || text[0] == ';' || text[0] == '?') return 1;
  if (text.size() >= 3 && text[0] == '%') {
    const std::string code = ascii_lower(text.substr(1, 2));
    if (code == "26" || code == "3b" || code == "3f") return 3;
  }
  return 0;
}

}  // namespace

std::string desktop_address(std::string_view address) {
  if (address_scheme(address) != "mailto") return std::string(address);
  const std::size_t body = address.find(':') + 1;
  std::string result(address.substr(0, body));
  // The text is read as the recipients (never dropped) followed by fields,
  // each with the separator written before it.
  std::string_view rest = address.substr(body);
  bool recipients = true;
  bool kept_a_field = false;
  std::string_view separator;  // before the field being read
  std::string_view carried;    // a dropped first field's separator
  while (true) {
    std::size_t end = 0;
    while (end < rest.size() && separator_length(rest.substr(end)) == 0) ++end;
    const std::string_view field = rest.substr(0, end);
    if (recipients) {
      result.append(field);
      recipients = false;
    } else if (is_attachment_field(field)) {
      // The separator that starts the fields ("?") stays for the next one.
      if (!kept_a_field && carried.empty()) carried = separator;
    } else {
      result.append(!kept_a_field && !carried.empty() ? carried : separator);
      result.append(field);
      kept_a_field = true;
    }
    if (end == rest.size()) break;
    const std::size_t length = separator_length(rest.substr(end));
    separator = rest.substr(end, length);
    rest.remove_prefix(end + length);
  }
  return result;
}

const char* refusal_reason(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "not refused";
    case Refusal::kScheme:
      return "no handler is given this scheme";
    case Refusal::kNoGesture:
      return "no user gesture";
    case Refusal::kFrame:
      return "no recent press in a frame allowed to open it";
    case Refusal::kSamePress:
      return "the press launched something already";
    case Refusal::kTooFast:
      return "more launches in a second than a person makes";
    case Refusal::kTooLong:
      return "address too long";
    case Refusal::kMethod:
      return "a form's fields cannot go with the address";
  }
  return "refused";
}

bool opened_in_browser(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

FrameActivation frame_activation_from_report(std::string_view report) {
  if (report.ends_with(kPressMark)) report.remove_suffix(kPressMark.size());
  if (report == "may-launch") return FrameActivation::kMayLaunch;
  if (report == "scheme-handlers-only") return FrameActivation::kSchemeHandlersOnly;
  return FrameActivation::kSandboxed;
}

bool report_is_press(std::string_view report) {
  return report.ends_with(kPressMark);
}

void ExternalSchemeGate::note_activation(FrameActivation activation, Clock::time_point now,
                                         bool press) {
  if (press) ++presses_;
  switch (activation) {
    case FrameActivation::kMayLaunch:
      last_may_launch_ = now;
      break;
    case FrameActivation::kSchemeHandlersOnly:
      last_schemes_only_ = now;
      break;
    case FrameActivation::kSandboxed:
      last_sandboxed_ = now;
      break;
  }
}

Refusal ExternalSchemeGate::admit(std::size_t address_length, bool user_gesture, bool browser,
                                  Clock::time_point now) {
  // A page must not open programs on the desktop by itself: a script or a
  // frame that navigates without a user's click or key press gets nothing,
  // and one gesture (with the timers it carries into) launches one handler.
  if (!user_gesture) return Refusal::kNoGesture;
  // The gesture must come from a frame that may launch: a sandboxed frame
  // gets no more than its sandbox allows, and a press nobody reported (in a
  // frame whose script did not run) counts as a sandboxed one. A press in a
  // frame that may open only scheme handlers holds back the browser for as
  // long as its gesture lasts, as a sandboxed frame's holds back everything.
  const auto recent = [&](const std::optional<Clock::time_point>& at) {
    return at && now - *at <= kActivationLifetime;
  };
  const bool pressed = recent(last_may_launch_) || (!browser && recent(last_schemes_only_));
  if (!pressed || recent(last_sandboxed_) || (browser && recent(last_schemes_only_)))
    return Refusal::kFrame;
  if (launched_press_ == presses_) return Refusal::kSamePress;
  while (!launches_.empty() && now - launches_.front() >= std::chrono::seconds(1))
    launches_.pop_front();
  if (launches_.size() >= kMaxLaunchesPerSecond) return Refusal::kTooFast;
  if (address_length > kMaxAddress) return Refusal::kTooLong;
  launched_press_ = presses_;
  launches_.push_back(now);
  return Refusal::kNone;
}

NavigationDecision ExternalSchemeGate::decide(std::string_view address, bool user_gesture,
                                              Clock::time_point now) {
  NavigationDecision decision;
  decision.scheme = address_scheme(address);
  // An address without a scheme is WebKit's to refuse or show an error for;
  // nothing on the desktop is asked about it.
  if (decision.scheme.empty() || shown_in_view(decision.scheme)) {
    decision.route = NavigationRoute::kView;
    return decision;
  }
  decision.route = NavigationRoute::kRefused;
  decision.refusal = handed_to_desktop(decision.scheme)
                         ? admit(address.size(), user_gesture, false, now)
                         : Refusal::kScheme;
  if (decision.refusal != Refusal::kNone) return decision;
  decision.route = NavigationRoute::kDesktop;
  decision.address = desktop_address(address);
  return decision;
}

NavigationDecision ExternalSchemeGate::decide_new_window(std::string_view address,
                                                         std::string_view method, bool user_gesture,
                                                         Clock::time_point now) {
  NavigationDecision decision;
  decision.scheme = address_scheme(address);
  decision.route = NavigationRoute::kRefused;
  if (!method.empty() && ascii_lower(method) != "get") {
    decision.refusal = Refusal::kMethod;
    return decision;
  }
  // Only web addresses go to the browser. kiln: and ipc: are this program's
  // own and mean nothing outside it (a browser given one would hand it back
  // to the desktop); about:, data:, blob:, file: and javascript: would show
  // or run a page's content outside the page.
  const bool browser = opened_in_browser(decision.scheme);
  decision.refusal = browser || handed_to_desktop(decision.scheme)
                         ? admit(address.size(), user_gesture, browser, now)
                         : Refusal::kScheme;
  if (decision.refusal != Refusal::kNone) return decision;
  decision.route = NavigationRoute::kDesktop;
  decision.address = desktop_address(address);
  return decision;
}

Refusal ExternalSchemeGate::decide_blank_window(bool user_gesture, Clock::time_point now) {
  return admit(0, user_gesture, true, now);
}

NavigationDecision ExternalSchemeGate::blank_window_navigation(std::string_view address,
                                                               std::string_view method) {
  NavigationDecision decision;
  decision.scheme = address_scheme(address);
  decision.route = NavigationRoute::kRefused;
  if (!opened_in_browser(decision.scheme))
    decision.refusal = Refusal::kScheme;
  else if (!method.empty() && ascii_lower(method) != "get")
    decision.refusal = Refusal::kMethod;
  else if (address.size() > kMaxAddress)
    decision.refusal = Refusal::kTooLong;
  if (decision.refusal != Refusal::kNone) return decision;
  decision.route = NavigationRoute::kDesktop;
  decision.address = std::string(address);
  return decision;
}

}  // namespace qm::app
