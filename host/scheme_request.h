// Reading a WebKitGTK private-scheme request and handing back its answer.
//
// Every request is owned by one SchemeReply from the moment it arrives. The
// reply finishes the request exactly once: with a response when `send` is
// called, with an error when `fail` is, or, if a path forgot both, with an
// error from its destructor, so WebKit never waits on a request forever.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "app/glib_ptr.h"
#include "app/scheme_answer.h"
#include "app/waiting_requests.h"

namespace qm::host {

// A private-scheme request as read from WebKit: its method, address and
// headers, never its body.
//
// Asking WebKit for the body (webkit_uri_scheme_request_get_http_body) is
// the one step where WebKit itself fails on what a page sent: for a body
// that is a Blob, a File or a form holding a file, it resolves the blob
// reference in this process, which has no blob registry, and the program
// ends with SIGSEGV. Nothing in the request (method, headers) tells such a
// body from bytes, and any page can send one. No handler of this program
// needs a body, so none is ever asked for. A handler that one day does must
// first have a way to tell a blob body apart without touching it (the
// request's API has none), or the crash is one fetch away for every page
// that has the run's invoke key, and every page can learn it.
struct SchemeRequest {
  std::string method;
  std::string uri;
  app::HeaderList headers;  // names as WebKit gave them
};

class SchemeReply {
 public:
  // Takes a reference of its own on `request`.
  explicit SchemeReply(WebKitURISchemeRequest* request);
  SchemeReply(SchemeReply&& other) noexcept;
  SchemeReply& operator=(SchemeReply&& other) noexcept;
  SchemeReply(const SchemeReply&) = delete;
  SchemeReply& operator=(const SchemeReply&) = delete;
  // Finishes an unanswered request with an error.
  ~SchemeReply();

  // Finishes the request with `answer`. May be called from any thread: off
  // the main thread the finishing is handed to the main loop.
  void send(const app::SchemeAnswer& answer);
  // Finishes the request with a GLib error.
  void fail(GQuark domain, int code, const std::string& message);

  // Keeps `slot`, the request's place among the waiting requests, until the
  // request is finished (or handed on to be).
  void hold(app::WaitingSlot slot) { slot_ = std::move(slot); }

  // False once the request has been finished (or handed on to be).
  bool pending() const noexcept { return static_cast<bool>(request_); }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  app::WaitingSlot slot_;
};

class Webview;
class WebviewRegistry;

// The handler of one private scheme; it owns whatever state the scheme
// keeps.
class SchemeHandler {
 public:
  virtual ~SchemeHandler() = default;

  // Answers `request` through `reply`. `webview` is the webview that made
  // the request, or null when it is not a live webview of the run.
  virtual void handle(Webview* webview, SchemeRequest request, SchemeReply reply) = 0;
};

// Registers `scheme` on `context` as a secure scheme answered by `handler`;
// `webviews` tells the handler which webview made a request. Both must
// outlive the context.
//
// Each request is read (URI, headers, method) and handed to the handler in
// the same step of the main loop it arrived in; its body is never read
// (SchemeRequest says why). While app::kMaxWaitingRequests requests, over
// every scheme and context of the run, are handed on and not yet answered,
// a further one is answered at once with a 500 and a plain text saying why
// (with the CORS headers of the command scheme, so a page's fetch can read
// it, and its invoke script does not take it for a broken transport), and
// the handler is not called.
void register_scheme(WebKitWebContext* context, const char* scheme, SchemeHandler& handler,
                     const WebviewRegistry& webviews);

}  // namespace qm::host
