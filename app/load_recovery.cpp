#include "app/load_recovery.h"

#include <glib.h>
#include <cstring>
#include <string>

#include "app/asset_table.h"
#include "app/download_notice.h"
#include "app/fatal.h"
#include "app/glib_ptr.h"
#include "app/http_text.h"
#include "resources/embedded.h"

namespace qm::app {

bool is_web_address(std::string_view uri) {
  auto scheme_end = uri.find(':');
  if (scheme_end == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(uri.substr(0, scheme_end));
  return scheme == "http" || scheme == "https";
}

namespace {

// Failures that look like "no network here": the name could not be looked
// up, or there is no route. Connection refused or reset means some network
// carried the packets, so it is never "offline".
bool looks_offline(const LoadFailure& failure) {
  if (failure.domain == kGioErrorDomain)
    return failure.code == kGioNetworkUnreachable || failure.code == kGioHostUnreachable;
  return failure.domain == kResolverErrorDomain;
}

}  // namespace

ErrorPageKind classify_load_failure(const LoadFailure& failure) {
  // Local pages (the loading page, data:, about:) cannot be fixed by the
  // network; WebKit's own answer stands for them.
  if (!is_web_address(failure.uri)) return ErrorPageKind::None;
  // A load the user or the program stopped, or replaced by another, is no
  // failure to explain.
  if (failure.domain == kWebKitNetworkErrorDomain && failure.code == kWebKitNetworkErrorCancelled)
    return ErrorPageKind::None;
  // Policy errors are the program's own decisions (a response that became a
  // download, an address handed elsewhere); download errors belong to the
  // download.
  if (failure.domain == kWebKitPolicyErrorDomain || failure.domain == kWebKitDownloadErrorDomain)
    return ErrorPageKind::None;
  if (failure.domain == kTlsErrorDomain) return ErrorPageKind::Insecure;
  if (failure.domain == kGioErrorDomain && failure.code == kGioNetworkUnreachable)
    return ErrorPageKind::Offline;
  if (!failure.network_available && looks_offline(failure)) return ErrorPageKind::Offline;
  // Everything else that kept a web page from arriving (refused, reset,
  // timed out, an unknown name, WebKit's generic transport failure) is the
  // server out of reach: a page that explains and retries beats a blank one.
  return ErrorPageKind::Unreachable;
}

bool retries_by_itself(ErrorPageKind kind) {
  return kind == ErrorPageKind::Offline || kind == ErrorPageKind::Unreachable ||
         kind == ErrorPageKind::NotAnswering;
}

AnswerWatch answer_watch(LoadStep step, bool web_address, bool own_page) {
  switch (step) {
    case LoadStep::Started:
    case LoadStep::Redirected:
      // Each new request gets the whole wait; a load that asks no server
      // (the loading page, the error page, data:) ends any wait running.
      return web_address && !own_page ? AnswerWatch::Start : AnswerWatch::Stop;
    case LoadStep::ResponseArrived:
    case LoadStep::Committed:
    case LoadStep::Finished:
    case LoadStep::Failed:
      return AnswerWatch::Stop;
  }
  return AnswerWatch::Stop;
}

ServerWait server_wait(LoadStep step, bool web_address, bool own_page) {
  switch (step) {
    case LoadStep::Started:
      // A load of a local page (the loading page again, the error page)
      // replaces whatever waited.
      return web_address && !own_page ? ServerWait::Begin : ServerWait::End;
    case LoadStep::Redirected:
    case LoadStep::ResponseArrived:
      return ServerWait::Keep;
    case LoadStep::Committed:
    case LoadStep::Finished:
    case LoadStep::Failed:
      return ServerWait::End;
  }
  return ServerWait::End;
}

std::chrono::seconds retry_delay(unsigned failed_tries) {
  constexpr unsigned kCapSeconds = 60;
  // 2^6 = 64 is past the cap; stop doubling before the shift could overflow.
  if (failed_tries >= 5) return std::chrono::seconds(kCapSeconds);
  return std::chrono::seconds(2u << failed_tries);
}

bool should_retry_now(RetryTrigger trigger, const RetryState& state) {
  if (!state.retryable_page_shown || state.try_in_flight || !state.window_seen) return false;
  if (trigger == RetryTrigger::NetworkAvailable)
    return state.since_last_try >= kMinimumNetworkRetryGap;
  return true;
}

CrashAction after_process_end(ProcessEnd reason,
                              std::optional<std::chrono::milliseconds> since_previous_end,
                              bool crash_page_shown) {
  if (reason == ProcessEnd::EndedByProgram || crash_page_shown) return CrashAction::Nothing;
  if (since_previous_end && *since_previous_end < kCrashRepeatWindow)
    return CrashAction::ShowCrashPage;
  return CrashAction::Reload;
}

ErrorPageText error_page_text(ErrorPageKind kind, std::string_view host,
                              std::chrono::seconds no_answer) {
  const std::string where = host.empty() ? std::string("its server") : std::string(host);
  switch (kind) {
    case ErrorPageKind::Offline:
      return {"You are offline",
              "Quillmere needs a network connection to reach " + where +
                  ". It will try again by itself as soon as the connection is back."};
    case ErrorPageKind::Unreachable:
      return {"Quillmere can't reach its server",
              where + " did not answer. Check your connection; Quillmere keeps trying by itself."};
    case ErrorPageKind::NotAnswering: {
      const auto seconds = no_answer.count();
      return {"Quillmere's server is not answering",
              where + " has not answered for " + std::to_string(seconds) +
                  (seconds == 1 ? " second" : " seconds") + ". Quillmere keeps trying by itself."};
    }
    case ErrorPageKind::Insecure:
      return {"The connection isn't secure",
              where +
                  " did not prove its identity, so Quillmere stopped before sending anything. "
                  "Someone may be trying to intercept the connection."};
    case ErrorPageKind::Crashed:
      return {
          "The page stopped unexpectedly",
          "The page from " + where + " stopped twice in a short time. Try again to load it anew."};
    case ErrorPageKind::SentFile:
      // What became of the file is said once it is known
      // (sent_file_saved_text, sent_file_failed_text).
      return {"Quillmere got a file instead of the application",
              where + " sent a file instead of the Quillmere application.",
              "Saving the file\u2026"};
    case ErrorPageKind::None:
      break;
  }
  return {"Something went wrong", "Quillmere could not show the page from " + where + "."};
}

std::string sent_file_saved_text(std::string_view name, std::string_view folder) {
  return "Saved " + notice_text(name, kNoticeNameMax) + " in " +
         notice_text(folder, kNoticeFolderMax) + ".";
}

std::string sent_file_failed_text(std::string_view name, std::string_view reason) {
  return "Could not save " + notice_text(name, kNoticeNameMax) + ": " +
         notice_text(reason, kNoticeReasonMax) + ".";
}

std::string address_host(std::string_view uri) {
  const std::string text(uri);
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return {};
  const char* host = g_uri_get_host(parsed.get());
  if (host == nullptr || *host == '\0') return {};
  std::string out = std::strchr(host, ':') != nullptr ? "[" + std::string(host) + "]" : host;
  const int port = g_uri_get_port(parsed.get());
  const std::string scheme = ascii_lower(g_uri_get_scheme(parsed.get()));
  const int default_port = scheme == "http" ? 80 : scheme == "https" ? 443 : -1;
  if (port > 0 && port != default_port) out += ":" + std::to_string(port);
  return out;
}

std::string retry_countdown_text(std::chrono::seconds seconds) {
  return "Trying again in " + std::to_string(seconds.count()) + " s";
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string render_error_page(std::string_view page_template, const ErrorPageText& text,
                              std::string_view address,
                              std::optional<std::chrono::seconds> next_try) {
  const std::pair<std::string_view, std::string> slots[] = {
      {"{{title}}", html_escape(text.title)},
      {"{{message}}", html_escape(text.message)},
      {"{{address}}", html_escape(address)},
      {"{{status}}", html_escape(next_try ? retry_countdown_text(*next_try) : text.status)},
      {"{{retry_seconds}}", next_try ? std::to_string(next_try->count()) : std::string()},
  };
  // One pass over the template, so that text put into a slot is never read
  // as another slot.
  std::string out;
  std::size_t at = 0;
  while (at < page_template.size()) {
    const std::size_t open = page_template.find("{{", at);
    if (open == std::string_view::npos) break;
    out.append(page_template.substr(at, open - at));
    bool filled = false;
    for (const auto& [slot, value] : slots) {
      if (page_template.substr(open, slot.size()) == slot) {
        out += value;
        at = open + slot.size();
        filled = true;
        break;
      }
    }
    if (!filled) {
      out += "{{";
      at = open + 2;
    }
  }
  if (at < page_template.size()) out.append(page_template.substr(at));
  return out;
}

std::string error_page_html(ErrorPageKind kind, std::string_view uri,
                            std::optional<std::chrono::seconds> next_try,
                            std::chrono::seconds no_answer) {
  static const std::string page_template = [] {
    const auto packed = resources::embedded_error_page();
    auto page = brotli_decode(
        std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
    if (!page) fatal("the embedded error page is missing or damaged");
    return *page;
  }();
  const std::string host = address_host(uri);
  return render_error_page(page_template, error_page_text(kind, host, no_answer), uri, next_try);
}

}  // namespace qm::app
