/*
 * Answers a request for a local page: the address is cut down to a path, the path is expanded into
 * asset keys, and the first key the table holds supplies the body. Both the decoded path and HTML
 * bodies pass through repair_utf8(), so they are valid UTF-8 from there on. No state is kept
 * between calls, and the asset table is only read.
 */
#include "app/local_content.h"

#include <glib.h>

#include <optional>

#include "app/glib_ptr.h"
#include "app/http_text.h"
#include "app/mime.h"

namespace qm::app {

std::string repair_utf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const char* end = nullptr;
    if (g_utf8_validate_len(text.data(), text.size(), &end)) {
      result.append(text);
      break;
    }
    std::size_t valid = static_cast<std::size_t>(end - text.data());
    result.append(text.substr(0, valid));
    // GLib counts a NUL byte as invalid; it is a valid UTF-8 character.
    if (text[valid] == '\0')
      result.push_back('\0');
    else
      result.append("\xEF\xBF\xBD");
    // Exactly one byte is skipped per failure, so a cut-off sequence such as E2 82 becomes two
    // replacement characters, while the text after it is still kept.
    text.remove_prefix(valid + 1);
  }
  return result;
}

std::string first_address(const WindowUrl& url) {
  if (url.kind != WindowUrl::Kind::App) return url.value;
  if (url.value == "index.html") return std::string(kLocalBase);
  std::string_view path = url.value;
  if (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kLocalBase) + "/" + std::string(path);
}

std::string window_origin(std::string_view address) {
  std::string text(address);
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return {};
  std::string origin = g_uri_get_scheme(uri.get());
  origin += "://";
  if (const char* host = g_uri_get_host(uri.get())) origin += host;
  if (int port = g_uri_get_port(uri.get()); port != -1) origin += ":" + std::to_string(port);
  return origin;
}

std::string resolve_request_path(std::string_view raw_path) {
  // Cut before decoding, so an escaped slash at the end survives: "/a%2F" becomes "a/".
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);
  std::string decoded = repair_utf8(percent_decode(raw_path));
  if (decoded.empty()) return "index.html";
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded;
}

std::vector<std::string> lookup_candidates(std::string_view path) {
  std::string p(path);
  std::vector<std::string> keys;
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html", so an
  // unknown path falls back to the start page.
  for (const std::string& candidate :
       {p, p + ".html", p + "/index.html", std::string("index.html")})
    keys.push_back(candidate.starts_with('/') ? candidate : "/" + candidate);
  return keys;
}

SchemeAnswer answer_local_content(std::string_view uri, std::string_view origin,
                                  const AssetTable& assets) {
  std::string_view text = uri.substr(0, uri.find_first_of("?#"));
  // Another host of the scheme gets the default page.
  std::string_view raw_path;
  if (text.starts_with(kLocalBase)) raw_path = text.substr(kLocalBase.size());
  std::string path = resolve_request_path(raw_path);

  std::optional<std::string> content;
  std::string served_key;
  for (std::string& key : lookup_candidates(path)) {
    content = assets.get(key);
    // An empty asset still counts as found, since the optional is tested and not the length of its
    // content.
    if (content) {
      served_key = std::move(key);
      break;
    }
  }

  SchemeAnswer answer;
  // Reached only when even "/index.html" is missing from the table.
  if (!content) {
    answer.status = 500;
    answer.add_header("Content-Type", "text/plain");
    answer.add_header("Access-Control-Allow-Origin", std::string(origin));
    answer.body = "asset not found: " + path;
    return answer;
  }
  answer.add_header("Access-Control-Allow-Origin", std::string(origin));
  if (served_key.ends_with(".html")) *content = repair_utf8(*content);
  // The type follows the requested path, not the key that was found.
  answer.add_header("Content-Type", choose_mime(path, *content));
  // Moved last, because choose_mime() above still reads the content.
  answer.body = std::move(*content);
  return answer;
}

}  // namespace qm::app
