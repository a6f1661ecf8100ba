#include "host/scheme_request.h"

#include <libsoup/soup.h>

#include <deque>
#include <memory>
#include <vector>

#include "app/body_limit.h"
#include "app/command.h"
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

// A request whose body is being read. It owns the reply, so the request is
// answered whatever happens to the reading, and a reference on the view that
// sent it, so the webview is looked up again, by a view that cannot have been
// replaced, once the body is in.
struct BodyRead {
  Registration registration;
  GObjectPtr<WebKitWebView> view;
  SchemeRequest request;
  SchemeReply reply;
  GObjectPtr<GInputStream> stream;
  // Reads land here and are appended to the body; allocated when the
  // request's turn to be read comes.
  std::vector<char> buffer;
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

void call_handler(const Registration& registration, const WebKitWebView* view,
                  SchemeRequest request, SchemeReply reply) {
  reporting_failure("scheme handler", [&] {
    registration.handler.handle(registration.webviews.find(view), std::move(request),
                                std::move(reply));
  });
}

// A body that cannot be taken gets the text of a transport failure, with
// the headers that let a page's fetch read it; nothing reaches the handler.
void refuse_body(BodyRead& read, const std::string& text) {
  read.reply.send(bridge::transport_error_answer(text));
}

void read_next(std::unique_ptr<BodyRead> read);

// Bodies are read one request at a time, in the order they came. WebKit
// hands several requests over in one pass of the main loop, and reading
// them side by side would hold all of their bodies in our buffers at once;
// one at a time, the host's own copy never exceeds one body at the cap.
// Requests that wait hold no buffer of ours. Main thread only.
class BodyQueue {
 public:
  void add(std::unique_ptr<BodyRead> read) {
    waiting_.push_back(std::move(read));
    if (!busy_) start_next();
  }

  // The current read has ended, one way or another.
  void done() {
    busy_ = false;
    start_next();
  }

 private:
  void start_next() {
    if (waiting_.empty()) return;
    busy_ = true;
    std::unique_ptr<BodyRead> read = std::move(waiting_.front());
    waiting_.pop_front();
    read->buffer.resize(app::kRequestBodyChunk);
    read_next(std::move(read));
  }

  std::deque<std::unique_ptr<BodyRead>> waiting_;
  bool busy_ = false;
};

// Never destroyed: requests still waiting at exit go with the process.
BodyQueue& body_queue() {
  static auto* queue = new BodyQueue;
  return *queue;
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GErrorPtr error;
  gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, out(error));
  if (count < 0) {
    refuse_body(*read, app::body_read_error_text(error ? error->message : "unknown error"));
    body_queue().done();
    return;
  }
  std::string& body = read->request.body;
  body.append(read->buffer.data(), static_cast<std::size_t>(count));
  switch (app::body_progress(body.size(), static_cast<std::size_t>(count))) {
    case app::BodyProgress::TooLarge:
      refuse_body(*read, app::body_too_large_text());
      break;
    case app::BodyProgress::Complete: {
      read->stream.reset();
      read->buffer = {};
      BodyRead& done = *read;
      call_handler(done.registration, done.view.get(), std::move(done.request),
                   std::move(done.reply));
      break;
    }
    case app::BodyProgress::More:
      read_next(std::move(read));
      return;
  }
  read.reset();
  body_queue().done();
}

// Each read is one step of the main loop, so a large body never blocks it;
// the stream is read to its end, however WebKit splits it.
void read_next(std::unique_ptr<BodyRead> read) {
  std::size_t size = app::body_read_size(read->request.body.size(), read->buffer.size());
  GInputStream* stream = read->stream.get();
  void* target = read->buffer.data();
  g_input_stream_read_async(stream, target, size, G_PRIORITY_DEFAULT, nullptr, &on_body_read,
                            read.release());
}

}  // namespace

SchemeReply::SchemeReply(WebKitURISchemeRequest* request)
    : request_(GObjectPtr<WebKitURISchemeRequest>::retain(request)) {}

SchemeReply::SchemeReply(SchemeReply&& other) noexcept : request_(std::move(other.request_)) {}

SchemeReply& SchemeReply::operator=(SchemeReply&& other) noexcept {
  if (this != &other) {
    if (pending()) fail(G_IO_ERROR, G_IO_ERROR_FAILED, "The request was not answered.");
    request_ = std::move(other.request_);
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
}

void SchemeReply::fail(GQuark domain, int code, const std::string& message) {
  if (!pending()) return;
  GObjectPtr<WebKitURISchemeRequest> request = std::move(request_);
  request_.reset();
  on_main(std::move(request), [domain, code, message](WebKitURISchemeRequest* r) {
    finish_with_error(r, domain, code, message);
  });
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

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  GInputStream* stream = nullptr;
  if (registration.handler.wants_body(read))
    stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) {
    call_handler(registration, view, std::move(read), std::move(reply));
    return;
  }
  auto body = std::make_unique<BodyRead>(BodyRead{
      .registration = registration,
      .view = GObjectPtr<WebKitWebView>::retain(view),
      .request = std::move(read),
      .reply = std::move(reply),
      .stream = GObjectPtr<GInputStream>::adopt(stream),
      .buffer = {},
  });
  body_queue().add(std::move(body));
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
