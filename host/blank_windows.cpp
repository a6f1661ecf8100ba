/*
 * Hands a page a hidden related view and watches that view's policy decisions until one carries a
 * real address. Each view lives in a list entry with its signal connections and a timer, and both
 * the handlers and the timer hold a reference to that entry. Control runs from open to decide, or
 * to the timer if no address comes, and both end in drop, which marks the entry done at once and
 * leaves its removal to the main loop.
 */
#include "host/blank_windows.h"

#include "app/external_scheme.h"
#include "app/log.h"
#include "app/main_thread.h"

namespace qm::host {

BlankWindows::~BlankWindows() {
  for (Waiting& waiting : waiting_) {
    // Disconnected before the destroy, so that no handler can run on an entry that is being torn
    // down.
    waiting.connections.clear();
    gtk_widget_destroy(GTK_WIDGET(waiting.view.get()));
  }
}

WebKitWebView* BlankWindows::open(WebKitWebView* asking) {
  // Entries that are done but not yet erased still count: with four in the list, a fifth request
  // gets null until a queued removal has run.
  if (waiting_.size() >= kMaxWaiting) {
    g_debug("new window: an empty window refused: %zu wait already", waiting_.size());
    return nullptr;
  }
  // WebKit wants a view related to the one asking, in the same web process;
  // it shares that view's settings and scripts. It is never put in a window,
  // and the list keeps its only reference.
  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", asking, nullptr));
  // A std::list keeps its elements in place as others come and go, which the references captured
  // below rely on.
  Waiting& waiting = waiting_.emplace_back();
  waiting.view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
  WebKitWebView* view = waiting.view.get();
  waiting.connections.push_back(
      connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
          view, "decide-policy",
          [this, &waiting](WebKitWebView*, WebKitPolicyDecision* decision,
                           WebKitPolicyDecisionType type) {
            return decide(waiting, decision, type);
          }));
  // A window of its own opens nothing either.
  waiting.connections.push_back(connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view, "create", [](WebKitWebView*, WebKitNavigationAction*) -> GtkWidget* {
        g_debug("new window: refused, an empty window's page asked for another");
        return nullptr;
      }));
  waiting.expiry.start(kLifetime, [this, &waiting] {
    g_debug("new window: an empty window was pointed nowhere, dropped");
    drop(waiting);
  });
  g_debug("new window: an empty window waits for its address");
  return view;
}

// For example, about:blank is let through and leaves done false, with the timer still running; a
// web address next is ignored in this view, sets done and goes to to_browser_. Returning TRUE
// tells WebKit the decision has been handled here.
gboolean BlankWindows::decide(Waiting& waiting, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || waiting.done) {
    // Nothing of its answers is shown or saved: only its address matters.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A missing action, request or address all become empty text, which a plain navigation treats as
  // the starting document.
  const std::string_view text = address ? address : "";
  // The empty document it starts with, and the opener writing into it.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (text.empty() || text == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
  const app::NavigationDecision where =
      app::ExternalSchemeGate::blank_window_navigation(text, method ? method : "");
  // Set before to_browser_ runs, so a further decision on this view cannot hand over a second
  // address.
  waiting.done = true;
  if (where.route == app::NavigationRoute::kDesktop) {
    g_debug("new window: %s handed to the desktop's browser, for an empty window",
            log_text(where.address).c_str());
    to_browser_(waiting.view.get(), where.address);
  } else {
    g_debug("new window: an empty window's %s: refused: %s", log_text(where.scheme).c_str(),
            app::refusal_reason(where.refusal));
  }
  drop(waiting);
  return TRUE;
}

void BlankWindows::drop(Waiting& waiting) {
  waiting.done = true;
  waiting.expiry.stop();
  Waiting* gone = &waiting;
  // Both callers run inside a callback the entry owns, a signal handler's or the timer's, so
  // erasing it here would destroy that callback while it runs.
  invoke_on_main([this, gone, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      // Compared by address only, so the pointer is never followed unless its entry is still
      // listed.
      if (&*it != gone) continue;
      it->connections.clear();
      gtk_widget_destroy(GTK_WIDGET(it->view.get()));
      waiting_.erase(it);
      return;
    }
  });
}

}  // namespace qm::host
