// The program's own error page: the words for each kind of failure and the
// compiled-in template (kept beside the asset table, never served by the
// local scheme) filled with them.
#pragma once

#include <string>
#include <string_view>

#include "app/load_failure.h"

namespace qm::app {

struct ErrorPageText {
  std::string title;    // heading and document title
  std::string message;  // one or two plain sentences
};

// What the page says for `kind` about `host` (the host of the failed
// address, or "" when it has none). Not for ErrorPageKind::None.
ErrorPageText error_page_text(ErrorPageKind kind, std::string_view host);

// The host part of an address, "" when it has none or does not parse.
std::string address_host(std::string_view uri);

// `text` with &, <, >, " and ' written as character references.
std::string html_escape(std::string_view text);

// Fills the {{title}}, {{message}}, {{host}} and {{address}} slots of
// `page_template` with HTML-escaped text. The engine's own words for the
// failure are not shown: they are for developers, not for the user.
//
// The page's "Try again" loads `address` itself: the page is alternate HTML
// whose document is about:blank, so its location.reload() would reload the
// blank document rather than the failed address.
std::string render_error_page(std::string_view page_template, const ErrorPageText& text,
                              std::string_view host, std::string_view address);

// render_error_page on the embedded template.
std::string error_page_html(ErrorPageKind kind, std::string_view uri);

}  // namespace qm::app
