// The program's own error page: the words for each kind of failure and the
// compiled-in template (kept beside the asset table, never served by the
// local scheme) filled with them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/answer_wait.h"
#include "app/load_failure.h"

namespace qm::app {

struct ErrorPageText {
  std::string title;    // heading and document title
  std::string message;  // one or two plain sentences, naming the host once
};

// What the page says for `kind` about `host` (address_host() of the failed
// address, or "" when it has none). `no_answer` is how long a server that
// is not answering was waited for. Not for ErrorPageKind::None.
ErrorPageText error_page_text(ErrorPageKind kind, std::string_view host,
                              std::chrono::seconds no_answer = kNoAnswerBound);

// The host of an address as a person would type it: with ":port" when the
// port is not the scheme's default (80 for http, 443 for https), an IPv6
// literal in brackets; "" when it has no host or does not parse.
std::string address_host(std::string_view uri);

// The status line while a try runs.
inline constexpr std::string_view kTryingText = "Trying again\u2026";
// The status line `seconds` before the program's next try by itself.
std::string retry_countdown_text(std::chrono::seconds seconds);

// `text` with &, <, >, " and ' written as character references.
std::string html_escape(std::string_view text);

// Fills the {{title}}, {{message}}, {{address}}, {{status}} and
// {{retry_seconds}} slots of `page_template` with HTML-escaped text.
// `next_try` is the wait before the program's next try by itself; with
// none, the status line stays empty until a try runs. The engine's own
// words for the failure are not shown: they are for developers, not for
// the user.
//
// The page's "Try again" loads `address` itself: the page is alternate HTML
// whose document is about:blank, so its location.reload() would reload the
// blank document rather than the failed address.
std::string render_error_page(std::string_view page_template, const ErrorPageText& text,
                              std::string_view address,
                              std::optional<std::chrono::seconds> next_try);

// render_error_page on the embedded template.
std::string error_page_html(ErrorPageKind kind, std::string_view uri,
                            std::optional<std::chrono::seconds> next_try,
                            std::chrono::seconds no_answer = kNoAnswerBound);

}  // namespace qm::app
