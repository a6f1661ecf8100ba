#include "host/scheme_request.h"

#include <libsoup/soup.h>

#include <array>
#include <cstdio>
#include <exception>

#include "app/main_thread.h"

namespace qm::host {
namespace {

constexpr gsize kBodyReadSize = 1024;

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

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  GObjectPtr<GInputStream> owned = GObjectPtr<GInputStream>::adopt(stream);
  std::array<char, kBodyReadSize> buffer{};
  for (;;) {
    GErrorPtr error;
    gssize count =
        g_input_stream_read(owned.get(), buffer.data(), buffer.size(), nullptr, out(error));
    // A read error ends the body with what came before it.
    if (count < 0) break;
    body.append(buffer.data(), static_cast<std::size_t>(count));
    if (static_cast<gsize>(count) < kBodyReadSize) break;
  }
  return body;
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

void dispatch_scheme_request(WebKitURISchemeRequest* request, const SchemeHandler& handler) {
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
  read.body = read_body(request);
  if (!app::is_valid_http_request(read.method, read.uri, read.headers)) {
    reply.fail(G_URI_ERROR, 0, "Internal server error: could not create request.");
    return;
  }

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* label =
      view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), "webview_id")) : nullptr;
  try {
    handler(label ? label : "", std::move(read), std::move(reply));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmere: scheme handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "quillmere: scheme handler failed\n");
  }
}

}  // namespace qm::host
