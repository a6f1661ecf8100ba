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

class Webview;
class WebviewRegistry;

// The handler of one private scheme; it owns whatever state the scheme
// keeps.
class SchemeHandler {
 public:
  virtual ~SchemeHandler() = default;

  // Answers `request` through `reply`. `webview` is the webview that made
  // the request, or null when it is not (or, after its body was read, no
  // longer) a live webview of the run.
  virtual void handle(Webview* webview, SchemeRequest request, SchemeReply reply) = 0;

  // Whether the body of `request`, as it arrived (method, URI and headers,
  // no body yet), is to be read; otherwise `handle` gets an empty body.
  // Reading a body is the one step where WebKit itself can fail on what a
  // page sent (it crashes resolving a Blob body of a private-scheme
  // request), so a scheme reads none it does not need.
  virtual bool wants_body(const SchemeRequest& request) const = 0;
};

// Registers `scheme` on `context` as a secure scheme answered by `handler`;
// `webviews` tells the handler which webview made a request. Both must
// outlive the context.
//
// Each request is read (URI, headers, method, body) and handed to the
// handler once the whole body is in, or finished with the fitting error when
// it cannot be read. Bodies are read asynchronously, one request at a time, a
// chunk per step of the main loop, up to app::kMaxRequestBody; a larger body,
// or one that fails to read, is answered with a 500 and a plain text saying
// why (with the CORS headers of the command scheme, so a page's fetch can
// read it), and the handler is not called. A request without a body is
// handed on at once.
void register_scheme(WebKitWebContext* context, const char* scheme, SchemeHandler& handler,
                     const WebviewRegistry& webviews);

}  // namespace qm::host
