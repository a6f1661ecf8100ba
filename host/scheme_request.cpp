#include "host/scheme_request.h"

#include <libsoup/soup.h>

#include <optional>

#include "app/log.h"
#include "app/main_thread.h"
#include "bridge/ipc_answer.h"
#include "host/webview_registry.h"

namespace qm::host {
namespace {

void finish_with_answer(WebKitURISchemeRequest* request, const app::SchemeAnswer& answer) {
  // The stream keeps its own copy of the body, so the answer may go away.
  GBytesPtr body(g_bytes_new(answer.body.data(), answer.body.size()));
  GObjectPtr<GInputStream> stream =
      GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectPtr<WebKitURISchemeResponse> response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);

  app::WireHeaders wire = app::wire_headers(answer);
  if (wire.content_type)
    webkit_uri_scheme_response_set_content_type(response.get(), wire.content_type->c_str());
  // The response takes ownership of the header list.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : wire.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_error(WebKitURISchemeRequest* request, GQuark domain, int code,
                       const std::string& message) {
  GErrorPtr error(g_error_new_literal(domain, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Runs `finish` on the main thread with the request, which it owns.
template <typename Finish>
void on_main(GObjectPtr<WebKitURISchemeRequest> request, Finish finish) {
  if (is_main_thread()) {
    finish(request.get());
    return;
  }
  // std::function needs a copyable callable; the handle copies by reference
  // count, so the request stays alive until the main loop runs the work.
  invoke_on_main([request = std::move(request), finish]() { finish(request.get()); });
}

// What a registered scheme hands to WebKit: its handler and where to find
// the requesting webview. Both live for the whole run.
struct Registration {
  SchemeHandler& handler;
  const WebviewRegistry& webviews;
};

// Runs `work`; an exception it throws is logged as a warning, a failure of
// `what`, and goes no further, so none reaches WebKit or GLib. A
// request left unanswered is failed by its reply's destructor on the way out.
template <typename Work>
void reporting_failure(const char* what, Work&& work) {
  try {
    work();
  } catch (...) {
    warn_current_exception(what);
  }
}

// Never destroyed: replies still waiting at exit go with the process.
app::WaitingRequests& waiting_requests() {
  static auto* waiting = new app::WaitingRequests;
  return *waiting;
}

}  // namespace

SchemeReply::SchemeReply(WebKitURISchemeRequest* request)
    : request_(GObjectPtr<WebKitURISchemeRequest>::retain(request)) {}

SchemeReply::SchemeReply(SchemeReply&& other) noexcept
    : request_(std::move(other.request_)), slot_(std::move(other.slot_)) {}

SchemeReply& SchemeReply::operator=(SchemeReply&& other) noexcept {
  if (this != &other) {
    if (pending()) fail(G_IO_ERROR, G_IO_ERROR_FAILED, "The request was not answered.");
    request_ = std::move(other.request_);
    slot_ = std::move(other.slot_);
  }
  return *this;
}

SchemeReply::~SchemeReply() {
  if (pending()) fail(G_IO_ERROR, G_IO_ERROR_FAILED, "The request was not answered.");
}

void SchemeReply::send(const app::SchemeAnswer& answer) {
  if (!pending()) return;
  GObjectPtr<WebKitURISchemeRequest> request = std::move(request_);
  request_.reset();
  on_main(std::move(request),
          [answer](WebKitURISchemeRequest* r) { finish_with_answer(r, answer); });
  slot_.release();
}

void SchemeReply::fail(GQuark domain, int code, const std::string& message) {
  if (!pending()) return;
  GObjectPtr<WebKitURISchemeRequest> request = std::move(request_);
  request_.reset();
  on_main(std::move(request), [domain, code, message](WebKitURISchemeRequest* r) {
    finish_with_error(r, domain, code, message);
  });
  slot_.release();
}

namespace {

void dispatch(WebKitURISchemeRequest* request, const Registration& registration) {
  SchemeReply reply(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr) {
    reply.fail(G_FILE_ERROR, 0, "Could not get uri.");
    return;
  }
  SchemeRequest read;
  read.uri = uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<app::HeaderList*>(data)->emplace_back(name, value);
        },
        &read.headers);
  }
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) read.method = method;
  if (!app::is_valid_http_request(read.method, read.uri, read.headers)) {
    reply.fail(G_URI_ERROR, 0, "Internal server error: could not create request.");
    return;
  }

  // Answered at once, before any handler sees it: a request beyond the
  // bound would otherwise wait, and keep its body in this process, for a
  // place. A page causes this, so it is a debug line, not a warning.
  std::optional<app::WaitingSlot> slot = waiting_requests().take();
  if (!slot) {
    g_debug("answered a %s request to %s at once: %zu requests are waiting already",
            log_text(read.method).c_str(), log_text(read.uri).c_str(), app::kMaxWaitingRequests);
    reply.send(bridge::transport_error_answer(app::too_many_waiting_text()));
    return;
  }
  reply.hold(std::move(*slot));
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  reporting_failure("scheme handler", [&] {
    registration.handler.handle(registration.webviews.find(view), std::move(read),
                                std::move(reply));
  });
}

}  // namespace

void register_scheme(WebKitWebContext* context, const char* scheme, SchemeHandler& handler,
                     const WebviewRegistry& webviews) {
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme);
  webkit_web_context_register_uri_scheme(
      context, scheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        reporting_failure("scheme request",
                          [&] { dispatch(request, *static_cast<Registration*>(data)); });
      },
      new Registration{handler, webviews},
      [](gpointer data) { delete static_cast<Registration*>(data); });
}

}  // namespace qm::host
