#include "host/ipc_scheme.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/body_limit.h"
#include "app/glib_ptr.h"
#include "app/http_text.h"
#include "app/main_thread.h"
#include "app/parked_requests.h"
#include "app/scheme_answer.h"
#include "app/signal.h"
#include "bridge/fallback_message.h"
#include "bridge/ipc_answer.h"
#include "bridge/ipc_request.h"
#include "host/webview.h"
#include "host/webview_registry.h"

namespace qm::host {

namespace {

// Requests that carried a wrong invoke key get no answer that carries a
// result or an error text, so that a page cannot probe for the key. They are
// held unanswered, per webview, within limits (see app/parked_requests.h):
//  - 16 at once: more than any page needs to see "no answer" for its most
//    recent probes, while each held request (WebKit keeps it whole, about
//    12 KB without its body) costs next to nothing;
//  - their bodies together at most one body cap (64 MiB): WebKit keeps each
//    body until the request is finished, and a count alone would let 16
//    bodies at the cap hold a gigabyte.
// Beyond that the oldest is finished with a transport failure, which the
// page sees as a failed fetch, as it would any broken connection. Everything
// a webview holds goes the same way when a new page commits in it or the
// webview is destroyed: nothing is left to answer it.
constexpr app::ParkedRequests<SchemeReply>::Limits kParkedLimits{.count = 16,
                                                                 .bytes = app::kMaxRequestBody};

}  // namespace

class ParkedReplies {
 public:
  ParkedReplies() : requests_(kParkedLimits) {}
  ParkedReplies(const ParkedReplies&) = delete;
  ParkedReplies& operator=(const ParkedReplies&) = delete;

  // Holds `reply` for `webview`; its request carried `bytes` of body.
  void park(const Webview& webview, SchemeReply reply, std::size_t bytes) {
    WebKitWebView* view = webview.view();
    if (view == nullptr) return;  // reply fails
    const std::string& label = webview.label();
    if (!watches_.contains(label)) watch(label, view);
    let_go(requests_.park(label, std::move(reply), bytes));
    if (requests_.count(label) == 0) watches_.erase(label);
  }

 private:
  void watch(const std::string& label, WebKitWebView* view) {
    std::vector<Connection>& watch = watches_[label];
    watch.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
        view, "load-changed", [this, label](WebKitWebView*, WebKitLoadEvent event) {
          if (event == WEBKIT_LOAD_COMMITTED) release(label);
        }));
    watch.push_back(
        connect<void(GtkWidget*)>(view, "destroy", [this, label](GtkWidget*) { release(label); }));
  }

  // Runs inside one of the watched signals: dropping the connections there
  // is safe, GLib keeps the running handler until its emission ends.
  void release(std::string label) {
    std::vector<SchemeReply> replies = requests_.release(label);
    watches_.erase(label);
    let_go(std::move(replies));
  }

  static void let_go(std::vector<SchemeReply> replies) {
    for (SchemeReply& reply : replies)
      reply.fail(G_IO_ERROR, G_IO_ERROR_FAILED, "The request was not answered.");
  }

  app::ParkedRequests<SchemeReply> requests_;
  // Per webview holding requests: its load-changed and destroy handlers.
  std::map<std::string, std::vector<Connection>> watches_;
};

namespace {

std::string path_of(const std::string& uri) {
  // Kept percent-encoded: the command name is decoded exactly once, later.
  GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return "/";
  return g_uri_get_path(parsed.get());
}

}  // namespace

// Defined here: ParkedReplies is known only to this file.
IpcScheme::IpcScheme(const app::CommandGate& gate, const WebviewRegistry& webviews)
    : gate_(gate), webviews_(webviews), parked_(std::make_unique<ParkedReplies>()) {}

IpcScheme::~IpcScheme() = default;

bool IpcScheme::wants_body(const SchemeRequest& request) const {
  // Only a POST that carries the run's key has its body read. A request
  // with another key is dropped unread, however large its body; one without
  // a usable key header fails at that header, before the body would count.
  if (request.method != "POST") return false;
  const std::string* key = app::find_header(request.headers, "Kiln-Invoke-Key");
  return key != nullptr && gate_.is_invoke_key(*key);
}

void IpcScheme::handle(Webview* webview, SchemeRequest request, SchemeReply reply) {
  assert_main_thread("ipc scheme handler");
  if (request.method == "OPTIONS") {
    reply.send(bridge::options_answer());
    return;
  }
  if (request.method != "POST") {
    reply.send(bridge::method_not_allowed_answer());
    return;
  }
  if (webview == nullptr) {
    reply.send(bridge::transport_error_answer("failed to acquire webview reference"));
    return;
  }

  // A wrong key gets no answer at all, not even a parse error of its other
  // headers: nothing it sent is looked at.
  if (const std::string* key = app::find_header(request.headers, "Kiln-Invoke-Key");
      key != nullptr && app::is_visible_ascii(*key) &&
      gate_.check_invoke_key(*key) == app::GateOutcome::Dropped) {
    parked_->park(*webview, std::move(reply), 0);
    return;
  }

  const std::size_t body_bytes = request.body.size();
  // The raw body goes once it is parsed, before the command runs.
  Result<app::CommandRequest> parsed = [&request] {
    bridge::IpcPost post{path_of(request.uri), std::move(request.headers), std::move(request.body)};
    return bridge::parse_ipc_post(post);
  }();
  if (!parsed) {
    reply.send(bridge::transport_error_answer(parsed.error().message));
    return;
  }

  // The answer may come after this handler has returned, from any thread;
  // SchemeReply::send takes it to the main thread.
  auto shared = std::make_shared<SchemeReply>(std::move(reply));
  const std::string& label = webview->label();
  app::GateOutcome outcome =
      gate_.handle(std::move(parsed.value()), app::CallerLabels{label, label},
                   [shared](const app::CommandAnswer& answer) {
                     if (shared->pending()) shared->send(bridge::command_answer(answer));
                   });
  // The gate never answers a dropped request, so the reply is ours again.
  if (outcome == app::GateOutcome::Dropped) parked_->park(*webview, std::move(*shared), body_bytes);
}

void IpcScheme::handle_script_message(Webview& webview, const std::string& message,
                                      const std::string& uri) {
  assert_main_thread("ipc script message");
  Result<bridge::FallbackMessage> parsed = bridge::parse_fallback_message(message);
  if (!parsed) {
    webview.evaluate_script(bridge::console_error_script(parsed.error().message));
    return;
  }
  app::CommandRequest request = bridge::to_command_request(std::move(parsed.value()), uri);
  const std::uint32_t callback = request.callback;
  const std::uint32_t error = request.error;
  const std::string label = webview.label();
  gate_.handle(std::move(request), app::CallerLabels{label, label},
               [this, label, callback, error](const app::CommandAnswer& answer) {
                 app::CommandRequest ids;
                 ids.callback = callback;
                 ids.error = error;
                 // The answer may come later and from any thread: the
                 // webview is looked up again on the main thread.
                 auto run = [this, label, script = bridge::answer_script(ids, answer)]() mutable {
                   if (Webview* target = webviews_.find(label))
                     target->evaluate_script(std::move(script));
                 };
                 if (is_main_thread())
                   run();
                 else
                   invoke_on_main(std::move(run));
               });
}

}  // namespace qm::host
