/*
 * Turns a failure kind and the failed address into the finished HTML of the error page.
 * error_page_html joins the steps: it takes the host out of the address, picks the words that name
 * it, and fills the template with both and the address. Text stays plain until render_error_page,
 * which escapes each value once as it builds the slots.
 */
#include "app/error_page.h"

#include <glib.h>

#include "app/asset_table.h"
#include "app/fatal.h"
#include "app/glib_ptr.h"
#include "resources/embedded.h"

namespace qm::app {

ErrorPageText error_page_text(ErrorPageKind kind, std::string_view host) {
  // Keeps the sentences readable without a host: Offline then says "to reach its server. It will
  // try again".
  const std::string where = host.empty() ? std::string("its server") : std::string(host);
  switch (kind) {
    case ErrorPageKind::Offline:
      return {"You are offline",
              "Quillmere needs a network connection to reach " + where +
                  ". It will try again by itself as soon as the connection is back."};
    case ErrorPageKind::Unreachable:
      return {"Quillmere can't reach its server",
              where + " did not answer. Check your connection; Quillmere keeps trying by itself."};
    case ErrorPageKind::Insecure:
      return {"The connection isn't secure",
              where +
                  " did not prove its identity, so Quillmere stopped before sending anything. "
                  "Someone may be trying to intercept the connection."};
    case ErrorPageKind::Crashed:
      return {
          "The page stopped unexpectedly",
          "The page from " + where + " stopped twice in a short time. Try again to load it anew."};
    case ErrorPageKind::None:
      break;
  }
  // Reached for None and for a value that matches no enumerator, so a caller gets usable text in
  // either case.
  return {"Something went wrong", "Quillmere could not show the page from " + where + "."};
}

std::string address_host(std::string_view uri) {
  const std::string text(uri);
  // g_uri_parse needs a NUL-terminated string, which a string_view does not promise, hence the
  // copy. The null error argument drops the reason for a failure.
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return {};
  const char* host = g_uri_get_host(parsed.get());
  // The host belongs to the parsed URI, so it is copied into the result before that is released.
  return host != nullptr ? host : "";
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Reading the input once keeps the "&" of a written reference from being escaped again: "<"
  // gives "&lt;", not "&amp;lt;".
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
                              std::string_view host, std::string_view address) {
  const std::pair<std::string_view, std::string> slots[] = {
      {"{{title}}", html_escape(text.title)},
      {"{{message}}", html_escape(text.message)},
      {"{{host}}", html_escape(host)},
      {"{{address}}", html_escape(address)},
  };
  // One pass over the template, so that text put into a slot is never read
  // as another slot.
  std::string out;
  // The first template byte not yet written to the output.
  std::size_t at = 0;
  while (at < page_template.size()) {
    const std::size_t open = page_template.find("{{", at);
    if (open == std::string_view::npos) break;
    out.append(page_template.substr(at, open - at));
    bool filled = false;
    for (const auto& [slot, value] : slots) {
      // substr stops at the template's end, so a slot cut short there just fails to match.
      if (page_template.substr(open, slot.size()) == slot) {
        out += value;
        at = open + slot.size();
        filled = true;
        break;
      }
    }
    // Unknown braces are copied as they stand, and stepping past them keeps the loop moving. In
    // "{{{host}}" the first two go out and "{host}}" is left, so a slot must not directly follow
    // another brace.
    if (!filled) {
      out += "{{";
      at = open + 2;
    }
  }
  if (at < page_template.size()) out.append(page_template.substr(at));
  return out;
}

std::string error_page_html(ErrorPageKind kind, std::string_view uri) {
  // Unpacked once, on the first call, and reused after that. fatal does not return, so the
  // dereference is reached only with a decoded page.
  static const std::string page_template = [] {
    const auto packed = resources::embedded_error_page();
    auto page = brotli_decode(
        std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
    if (!page) fatal("the embedded error page is missing or damaged");
    return *page;
  }();
  const std::string host = address_host(uri);
  return render_error_page(page_template, error_page_text(kind, host), host, uri);
}

}  // namespace qm::app
