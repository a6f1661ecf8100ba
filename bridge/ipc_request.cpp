#include "bridge/ipc_request.h"

#include <glib.h>

#include "app/glib_ptr.h"
#include "bridge/json_text.h"

namespace qm::bridge {

namespace {

bool is_token_char(char c) {
  if (g_ascii_isalnum(c)) return true;
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return kExtra.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A parameter value: a token or a quoted string.
bool is_parameter_value(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == '\\') {
        if (++i + 1 >= value.size()) return false;
      } else if (value[i] == '"') {
        return false;
      }
    }
    return true;
  }
  return is_token(value);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HeaderState { Missing, NotVisible, Ok };

HeaderState read_header(const app::HeaderList& headers, std::string_view name, std::string& value) {
  const std::string* found = app::find_header(headers, name);
  if (found == nullptr) return HeaderState::Missing;
  if (!app::is_visible_ascii(*found)) return HeaderState::NotVisible;
  value = *found;
  return HeaderState::Ok;
}

bool is_valid_url(const std::string& text) {
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  return static_cast<bool>(uri);
}

}  // namespace

std::optional<std::uint32_t> parse_u32_header(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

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
  std::string result(essence);
  for (char& c : result) c = g_ascii_tolower(c);
  return result;
}

std::string command_from_path(std::string_view path) {
  if (path.empty()) path = "/";
  path.remove_prefix(1);
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 &&
        hex_value(path[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2])));
      i += 2;
    } else {
      decoded.push_back(path[i]);
    }
  }
  GCharPtr valid(g_utf8_make_valid(decoded.data(), static_cast<gssize>(decoded.size())));
  return std::string(valid.get());
}

namespace {

// "Kiln-Callback" and "Kiln-Error": a visible decimal number fitting in 32
// bits; `role` names it in the error texts.
Result<std::uint32_t> identifier_header(const app::HeaderList& headers, std::string_view name,
                                        std::string_view role) {
  std::string text;
  switch (read_header(headers, name, text)) {
    case HeaderState::Missing:
      return Error{"missing " + std::string(name) + " header"};
    case HeaderState::NotVisible:
      return Error{"Kiln " + std::string(role) + " header value must be a string"};
    case HeaderState::Ok:
      break;
  }
  std::optional<std::uint32_t> value = parse_u32_header(text);
  if (!value) return Error{"Kiln " + std::string(role) + " header value must be a numeric string"};
  return *value;
}

}  // namespace

Result<app::CommandRequest> parse_ipc_post(const IpcPost& post) {
  app::CommandRequest request;
  request.cmd = command_from_path(post.path);

  std::string content_type = "application/octet-stream";
  if (const std::string* header = app::find_header(post.headers, "Content-Type");
      header != nullptr && app::is_visible_ascii(*header)) {
    std::optional<std::string> essence = parse_mime_essence(*header);
    if (!essence) return Error{"unknown content type"};
    content_type = std::move(*essence);
  }

  switch (read_header(post.headers, "Kiln-Invoke-Key", request.invoke_key)) {
    case HeaderState::Missing:
      return Error{"missing Kiln-Invoke-Key header"};
    case HeaderState::NotVisible:
      return Error{"Kiln invoke key header value must be a string"};
    case HeaderState::Ok:
      break;
  }

  switch (read_header(post.headers, "Origin", request.url)) {
    case HeaderState::Missing:
      return Error{"missing Origin header"};
    case HeaderState::NotVisible:
      return Error{"Origin header value must be a string"};
    case HeaderState::Ok:
      break;
  }
  if (!is_valid_url(request.url)) return Error{"Origin header is not a valid URL"};

  Result<std::uint32_t> callback = identifier_header(post.headers, "Kiln-Callback", "callback");
  if (!callback) return callback.error();
  request.callback = callback.value();
  Result<std::uint32_t> error = identifier_header(post.headers, "Kiln-Error", "error");
  if (!error) return error.error();
  request.error = error.value();

  if (content_type == "application/octet-stream") {
    request.body = std::vector<std::uint8_t>(post.body.begin(), post.body.end());
  } else if (content_type == "application/json") {
    if (post.body.empty()) {
      request.body = nlohmann::json::object();
    } else {
      Result<nlohmann::json> body = parse_json(post.body);
      if (!body) return body.error();
      request.body = std::move(body.value());
    }
  } else {
    return Error{"content type " + content_type + " is not implemented"};
  }

  request.headers = post.headers;
  return request;
}

}  // namespace qm::bridge
