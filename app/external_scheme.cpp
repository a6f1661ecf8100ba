#include "app/external_scheme.h"

#include <array>

#include "app/http_text.h"

namespace qm::app {
namespace {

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

// Schemes that name files and network shares rather than something for a
// program to act on. With no handler registered for the scheme, GIO opens
// such an address as a file (mounting the share through GVfs) with the
// program registered for the file's type, so one click on a link could
// open a file from anywhere with a local program. They are never handed
// over.
constexpr std::array<std::string_view, 17> kFileSchemes = {
    "ftp",     "ftps", "sftp", "smb",   "nfs",      "afp",     "dav",     "davs", "webdav",
    "webdavs", "mtp",  "afc",  "trash", "computer", "network", "archive", "admin"};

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
  if (listed(kFileSchemes, decision.scheme)) return decision;
  // A page must not open programs on the desktop by itself: a script or a
  // frame that navigates without a user's click or key press gets nothing,
  // and one gesture (with the timers it carries into) launches one handler.
  if (!user_gesture) return decision;
  if (last_launch_ && now - *last_launch_ < kLaunchInterval) return decision;
  last_launch_ = now;
  decision.route = NavigationRoute::kDesktop;
  return decision;
}

}  // namespace qm::app
