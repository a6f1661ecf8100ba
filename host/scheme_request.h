// Reading a WebKitGTK private-scheme request and handing back its answer.
//
// Every request is owned by one SchemeReply from the moment it arrives. The
// reply finishes the request exactly once: with a response when `send` is
// called, with an error when `fail` is, or, if a path forgot both, with an
// error from its destructor, so WebKit never waits on a request forever.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app/glib_ptr.h"
#include "app/scheme_answer.h"

namespace qm::host {

// A private-scheme request as read from WebKit.
struct SchemeRequest {
  std::string method;
  std::string uri;
  app::HeaderList headers;  // names as WebKit gave them
  std::string body;         // bytes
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

  // False once the request has been finished (or handed on to be).
  bool pending() const noexcept { return static_cast<bool>(request_); }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
};

// A scheme's handler: `handle` gets the label of the webview that made the
// request, the request, and the reply that must answer it. The body is read
// only when `wants_body` says so for the request as it arrived (method, URI
// and headers, no body yet); otherwise `handle` gets an empty body. Reading
// a body is the one step where WebKit itself can fail on what a page sent
// (it crashes resolving a Blob body of a private-scheme request), so a
// scheme reads none it does not need.
struct SchemeHandler {
  std::function<void(const std::string& webview_label, SchemeRequest request, SchemeReply reply)>
      handle;
  std::function<bool(const SchemeRequest& request)> wants_body;
};

// Reads `request` (URI, headers, method, body) and calls `handler` once the
// whole body is in, or finishes the request with the fitting error when it
// cannot be read. The body is read asynchronously, a chunk per step of the
// main loop, up to app::kMaxRequestBody; a larger body, or one that fails to
// read, is answered with a 500 and a plain text saying why (with the CORS
// headers of the command scheme, so a page's fetch can read it), and the
// handler is not called. A request without a body is handed on at once.
void dispatch_scheme_request(WebKitURISchemeRequest* request, const SchemeHandler& handler);

}  // namespace qm::host
