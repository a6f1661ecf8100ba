// New windows a page opens without an address (window.open('') or
// about:blank) and points somewhere later, as sign-in, export and notebook
// flows do once their server has answered. The program opens no second
// window, but such a page needs a window object to point: each gets a view
// of its own that is never shown. Its first navigation away from
// about:blank within kLifetime goes to the desktop's browser when it is a
// web address (the press that asked for the window was counted then), and
// the view goes; nothing else it does reaches the desktop, and a view whose
// page points it nowhere goes after kLifetime.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/glib_ptr.h"
#include "app/signal.h"
#include "host/timer.h"

namespace qm::host {

class BlankWindows {
 public:
  static constexpr std::chrono::seconds kLifetime{10};
  // At most this many wait at once; each needs a press of its own, so
  // only a page asked for many more than a person could.
  static constexpr std::size_t kMaxWaiting = 4;

  // `to_browser` hands a web address to the desktop's browser, with the
  // view whose page asked for it.
  using ToBrowser = std::function<void(WebKitWebView* view, const std::string& address)>;
  explicit BlankWindows(ToBrowser to_browser) : to_browser_(std::move(to_browser)) {}
  ~BlankWindows();
  BlankWindows(const BlankWindows&) = delete;
  BlankWindows& operator=(const BlankWindows&) = delete;

  // The unseen view for a window `asking` opens, to return from its
  // "create" handler; null when kMaxWaiting wait already.
  WebKitWebView* open(WebKitWebView* asking);

 private:
  struct Waiting {
    GObjectPtr<WebKitWebView> view;
    std::vector<Connection> connections;
    Timer expiry;
    bool done = false;
  };
  gboolean decide(Waiting& waiting, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  // Drops `waiting` from the main loop: its view may be inside a signal.
  void drop(Waiting& waiting);

  ToBrowser to_browser_;
  std::list<Waiting> waiting_;
  // Gone with this object, so a drop queued on the main loop does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::host
