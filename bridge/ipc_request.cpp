/*
 * Builds a request record from the path and headers of a command POST. The small parsers judge one
 * value at a time and return nothing for a bad one; the header helpers turn that into an error
 * text, and parse_ipc_post passes on the first error it meets. The content type is settled early
 * but used late, to choose the empty payload.
 */
#include "bridge/ipc_request.h"

#include <glib.h>

#include "app/glib_ptr.h"
#include "app/http_text.h"

namespace qm::bridge {

namespace {

using app::is_token;

// The result is a view into the caller's text, so it must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A parameter value: a token or a quoted string.
bool is_parameter_value(std::string_view value) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == '\\') {
        // Skips the escaped character. If that is the last one, as in "a\", the closing quote was
        // itself escaped and the string never ends.
        if (++i + 1 >= value.size()) return false;
      } else if (value[i] == '"') {
        return false;
      }
    }
    return true;
  }
  return is_token(value);
}

// A header the request must carry with a visible ASCII value;
// `not_visible` is the error text for any other value.
Result<std::string> required_header(const app::HeaderList& headers, std::string_view name,
                                    std::string_view not_visible) {
  const std::string* found = app::find_header(headers, name);
  if (found == nullptr) return Error{"missing " + std::string(name) + " header"};
  if (!app::is_visible_ascii(*found)) return Error{std::string(not_visible)};
  return *found;
}

bool is_valid_url(const std::string& text) {
  // g_uri_parse accepts absolute URIs only, so an Origin of "null", which has no scheme, is
  // refused.
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  return static_cast<bool>(uri);
}

}  // namespace

std::optional<std::uint32_t> parse_u32_header(std::string_view text) {
  // One leading plus is dropped: "+7" gives 7, while "+" alone and "++7" give nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value is at most 4294967295 before the next multiplication and
    // the 64-bit sum cannot wrap, however long the text is. 4294967295 passes and 4294967296 does
    // not.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// For example, "Application/JSON; charset=utf-8" is cut at the semicolon, its one parameter passes
// the form check, and the result is "application/json".
std::optional<std::string> parse_mime_essence(std::string_view value) {
  std::size_t semicolon = value.find(';');
  std::string_view essence = trim(value.substr(0, semicolon));
  std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view type = essence.substr(0, slash);
  std::string_view subtype = essence.substr(slash + 1);
  if (!is_token(type) || !is_token(subtype)) return std::nullopt;
  if (semicolon != std::string_view::npos) {
    // Parameters are accepted (a charset, say) but must be name=value.
    std::string_view rest = value.substr(semicolon + 1);
    while (true) {
      std::size_t next = rest.find(';');
      std::string_view parameter = trim(rest.substr(0, next));
      // Empty parameters are skipped, so a trailing semicolon as in "text/plain;" is accepted.
      if (!parameter.empty()) {
        std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos || !is_token(parameter.substr(0, equals)) ||
            !is_parameter_value(parameter.substr(equals + 1))) {
          return std::nullopt;
        }
      }
      if (next == std::string_view::npos) break;
      rest = rest.substr(next + 1);
    }
  }
  return app::ascii_lower(essence);
}

std::string command_from_path(std::string_view path) {
  // An empty path has no first character to remove; it is treated as "/" and gives an empty
  // command name.
  if (path.empty()) path = "/";
  path.remove_prefix(1);
  const std::string decoded = app::percent_decode(path);
  // The repair has to follow the decoding: one character may arrive as several escapes, as in
  // %C3%A9, and is valid UTF-8 only once they are joined.
  GCharPtr valid(g_utf8_make_valid(decoded.data(), static_cast<gssize>(decoded.size())));
  return std::string(valid.get());
}

namespace {

// "Kiln-Callback" and "Kiln-Error": a visible decimal number fitting in 32
// bits; `role` names it in the error texts.
Result<std::uint32_t> identifier_header(const app::HeaderList& headers, std::string_view name,
                                        std::string_view role) {
  Result<std::string> text = required_header(
      headers, name, "Kiln " + std::string(role) + " header value must be a string");
  if (!text) return text.error();
  // Visible ASCII still allows letters and signs, so "abc" gets past required_header and fails
  // here with the other error text.
  std::optional<std::uint32_t> value = parse_u32_header(text.value());
  if (!value) return Error{"Kiln " + std::string(role) + " header value must be a numeric string"};
  return *value;
}

}  // namespace

Result<app::CommandRequest> parse_ipc_post(const IpcPost& post) {
  app::CommandRequest request;
  request.cmd = command_from_path(post.path);

  // This default holds when the header is absent or has characters outside visible ASCII. A
  // visible value that is not a MIME type is an error instead.
  std::string content_type = "application/octet-stream";
  if (const std::string* header = app::find_header(post.headers, "Content-Type");
      header != nullptr && app::is_visible_ascii(*header)) {
    std::optional<std::string> essence = parse_mime_essence(*header);
    if (!essence) return Error{"unknown content type"};
    content_type = std::move(*essence);
  }

  Result<std::string> key = required_header(post.headers, "Kiln-Invoke-Key",
                                            "Kiln invoke key header value must be a string");
  if (!key) return key.error();
  request.invoke_key = std::move(key.value());

  Result<std::string> origin =
      required_header(post.headers, "Origin", "Origin header value must be a string");
  if (!origin) return origin.error();
  request.url = std::move(origin.value());
  if (!is_valid_url(request.url)) return Error{"Origin header is not a valid URL"};

  Result<std::uint32_t> callback = identifier_header(post.headers, "Kiln-Callback", "callback");
  if (!callback) return callback.error();
  request.callback = callback.value();
  Result<std::uint32_t> error = identifier_header(post.headers, "Kiln-Error", "error");
  if (!error) return error.error();
  request.error = error.value();

  // Judged last: text/plain passes the form check above and is refused here, so a missing key or a
  // bad Origin is reported first.
  if (content_type == "application/octet-stream") {
    request.body = std::vector<std::uint8_t>();
  } else if (content_type == "application/json") {
    request.body = nlohmann::json::object();
  } else {
    return Error{"content type " + content_type + " is not implemented"};
  }

  // The full list is kept, not just the headers read above, because a command may look up its own,
  // as the channel fetch does with Kiln-Channel-Id.
  request.headers = post.headers;
  return request;
}

}  // namespace qm::bridge
