#include "app/permissions.h"

#include <glib.h>

#include <algorithm>
#include <functional>

#include "app/glib_ptr.h"
#include "app/http_text.h"

namespace qm::app {

namespace {

// Matches `text` against `pattern`, where "*" stands for any run of
// characters. Iterative, with one backtrack point, so it stays linear-ish on
// hostile patterns.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // p and t walk the two strings; star and resume remember the latest "*" and where the text it
  // leaves over begins. With "a*c" and "abcc", the first "c" uses up the pattern too early, so the
  // loop returns to the star, lets it take one character more and matches the last "c".
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a "*" in the pattern stays a wildcard even where
    // the text holds a "*" itself.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Going back to the latest star is enough: whatever an earlier star could take in addition,
      // this one can take as well.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so only trailing stars may remain. An empty pattern therefore matches
  // only empty text, which is how a pattern without a port rejects an explicit one.
  return p == pattern.size();
}

// Scheme and host are stored in lower case, as in UrlPattern, so plain comparisons ignore case
// there; the path keeps its case.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;  // empty when the address names none
  std::string path;
};

std::optional<UrlParts> parse_url(std::string_view url, GUriFlags flags = G_URI_FLAGS_NONE) {
  std::string text(url);
  GUriPtr uri(g_uri_parse(text.c_str(), flags, nullptr));
  if (!uri) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lower(g_uri_get_scheme(uri.get()));
  if (const char* host = g_uri_get_host(uri.get())) parts.host = ascii_lower(host);
  // GLib reports -1 for an absent port, which leaves the string empty.
  if (int port = g_uri_get_port(uri.get()); port >= 0) parts.port = std::to_string(port);
  parts.path = g_uri_get_path(uri.get());
  // Makes an address without a path equal to one ending in "/", so a pattern with the path "/"
  // matches both.
  if (parts.path.empty()) parts.path = "/";
  return parts;
}

// An empty list matches no label, so an entry with neither windows nor webviews is never kept by
// resolve.
bool glob_any(const std::vector<std::string>& patterns, const std::string& label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return g_pattern_match_simple(pattern.c_str(), label.c_str());
  });
}

bool applies_to(const PermissionEntry& entry, const Origin& origin) {
  if (origin.kind == Origin::Kind::Local) return !entry.remote;
  return entry.remote && entry.remote->matches(origin.url);
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view text) {
  UrlPattern pattern;
  pattern.text_ = std::string(text);
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) {
    return Error{"URL pattern " + pattern.text_ + " has no scheme"};
  }
  pattern.scheme_ = ascii_lower(text.substr(0, sep));
  std::string_view rest = text.substr(sep + 3);
  std::size_t slash = rest.find('/');
  // Without a slash the count is npos and the authority is the whole rest. path_ then stays unset,
  // which matches() treats as any path.
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) pattern.path_ = std::string(rest.substr(slash));
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return Error{"URL pattern " + pattern.text_ + " has an unclosed IPv6 host"};
    // GLib returns an IPv6 host without its brackets, so the pattern's host is stored without them
    // too.
    pattern.host_ = ascii_lower(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':')
        return Error{"URL pattern " + pattern.text_ + " has text after its host"};
      pattern.port_ = std::string(after.substr(1));
    }
  } else {
    std::size_t colon = authority.rfind(':');
    pattern.host_ = ascii_lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) pattern.port_ = std::string(authority.substr(colon + 1));
  }
  if (pattern.host_.empty()) return Error{"URL pattern " + pattern.text_ + " has no host"};
  return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
  std::optional<UrlParts> parts = parse_url(url);
  if (!parts) return false;
  return wildcard_match(scheme_, parts->scheme) && wildcard_match(host_, parts->host) &&
         wildcard_match(port_, parts->port) && (!path_ || wildcard_match(*path_, parts->path));
}

PermissionTables compiled_permission_tables() {
  return PermissionTables{};
}

Origin judge_origin(std::string_view url, std::string_view local_address,
                    std::string_view app_address, const std::vector<std::string>& custom_schemes) {
  Origin origin{.kind = Origin::Kind::Remote, .url = std::string(url)};
  // Default ports are filled in, so http://h and http://h:80 compare equal.
  std::optional<UrlParts> page = parse_url(url, G_URI_FLAGS_SCHEME_NORMALIZE);
  // An address that cannot be parsed stays remote, the stricter kind.
  if (!page) return origin;

  // A domain is a host that is not an IP address; two absent domains match.
  auto domain = [](const UrlParts& parts) -> std::string {
    if (parts.host.empty() || g_hostname_is_ip_address(parts.host.c_str())) return {};
    return parts.host;
  };
  std::optional<UrlParts> local = parse_url(local_address, G_URI_FLAGS_SCHEME_NORMALIZE);
  // Ports are left out of this comparison, whereas the one with app_address below includes them.
  if (local && page->scheme == local->scheme && domain(*page) == domain(*local)) {
    origin.kind = Origin::Kind::Local;
    return origin;
  }
  std::optional<UrlParts> app = parse_url(app_address, G_URI_FLAGS_SCHEME_NORMALIZE);
  if (app && page->scheme == app->scheme && page->host == app->host && page->port == app->port) {
    origin.kind = Origin::Kind::Local;
    return origin;
  }
  for (const std::string& scheme : custom_schemes) {
    // The scheme alone decides here, whatever the host or port.
    if (ascii_lower(scheme) == page->scheme) {
      origin.kind = Origin::Kind::Local;
      return origin;
    }
  }
  return origin;
}

Resolution PermissionStore::resolve(std::string_view command, const CallerLabels& caller,
                                    const Origin& origin) const {
  Resolution resolution{.entries = std::nullopt, .own_manifest = tables_.own_manifest};
  if (auto denied = tables_.denied.find(command); denied != tables_.denied.end()) {
    for (const PermissionEntry& entry : denied->second) {
      // One applicable denied entry outweighs every allowed one. Its window and webview lists are
      // not consulted, so it denies the command to all callers of that origin.
      if (applies_to(entry, origin)) return resolution;
    }
  }
  auto allowed = tables_.allowed.find(command);
  if (allowed == tables_.allowed.end()) return resolution;
  std::vector<PermissionEntry> kept;
  for (const PermissionEntry& entry : allowed->second) {
    if (!applies_to(entry, origin)) continue;
    // One matching label is enough: a webview can qualify through its window, and the reverse.
    if (glob_any(entry.webviews, caller.webview) || glob_any(entry.windows, caller.window)) {
      kept.push_back(entry);
    }
  }
  // Set only when something was kept, so callers can read a present value as permission.
  if (!kept.empty()) resolution.entries = std::move(kept);
  return resolution;
}

GateOutcome CommandGate::check_invoke_key(std::string_view key) const {
  // A request without the run's key did not come from our invoke script: it
  // gets no answer at all, so a page cannot probe for the key. The line names
  // neither key, so the log does not leak the real one, and only a few drops
  // get one, so a page cannot flood the log (see dropped_request_log_line). A page
  // causes it, so it is a message, never a warning.
  if (key == settings_.invoke_key) return GateOutcome::Handled;
  return drop();
}

GateOutcome CommandGate::check_text_holds_invoke_key(std::string_view text) const {
  // An empty key would be found in any text; no run has one, but a gate
  // made without one must not let every text through to the parser.
  if (settings_.invoke_key.empty()) return drop();
  // Boyer-Moore, not string_view::find: the page chooses the text, and a
  // text of the key's first character over and over makes find compare at
  // every position (70 ms for 16 MiB against 3 ms here).
  const std::boyer_moore_searcher searcher(settings_.invoke_key.begin(),
                                           settings_.invoke_key.end());
  if (std::search(text.begin(), text.end(), searcher) != text.end()) return GateOutcome::Handled;
  return drop();
}

GateOutcome CommandGate::drop() const {
  const std::uint64_t count = ++dropped_;
  if (std::optional<std::string> line = dropped_request_log_line(count))
    g_message("%s", line->c_str());
  return GateOutcome::Dropped;
}

GateOutcome CommandGate::handle(const CommandRequest& request, const CallerLabels& caller,
                                AnswerFn answer) const {
  Origin origin = judge_origin(request.url, settings_.local_address, settings_.app_address,
                               settings_.custom_schemes);

  if (check_invoke_key(request.invoke_key) == GateOutcome::Dropped) return GateOutcome::Dropped;

  Resolution resolution = store_.resolve(request.cmd, caller, origin);
  CommandName name = split_command_name(request.cmd);

  bool local_app_command =
      !name.is_module && origin.kind == Origin::Kind::Local && !resolution.own_manifest;
  if (!local_app_command && !resolution.entries && request.cmd != kChannelFetchCommand) {
    answer(Failure{command_refusal(request.cmd)});
    return GateOutcome::Handled;
  }

  if (name.is_module) {
    if (const Module* module = modules_.find(name.module); module && module->handler) {
      module->handler(request, name.command, std::move(answer));
      return GateOutcome::Handled;
    }
  }
  // The application's own command handler handles no command.
  answer(Failure{"Command " + request.cmd + " not found"});
  return GateOutcome::Handled;
}

std::optional<std::string> dropped_request_log_line(std::uint64_t count) {
  if (count == 0) return std::nullopt;
  std::uint64_t rest = count;
  while (rest % 10 == 0) rest /= 10;
  if (rest != 1) return std::nullopt;
  if (count == 1)
    return "dropped a command request that carried a wrong invoke key (further ones are "
           "counted, with a line at the 10th, 100th, 1000th, ...)";
  return "dropped " + std::to_string(count) +
         " command requests that carried a wrong invoke key so far";
}

std::string command_refusal(std::string_view cmd) {
  return "Command " + std::string(cmd) + " not allowed by ACL";
}

}  // namespace qm::app
