#include "app/handover.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/local_content.h"

namespace qm::app {
namespace {

// The page the local scheme serves for `address` ("index.html" for the bare
// base), without query or fragment; empty when the address is not local.
std::string local_page(std::string_view address) {
  if (!address.starts_with(kLocalBase)) return {};
  std::string_view rest = address.substr(kLocalBase.size());
  // "kiln://localhost.example/" or "kiln://localhost:1/" are other hosts.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return {};
  rest = rest.substr(0, rest.find_first_of("?#"));
  return resolve_request_path(rest);
}

}  // namespace

Result<std::string> handover_script(std::string_view url) {
  std::string literal;
  try {
    literal = nlohmann::json(std::string(url)).dump();
  } catch (const nlohmann::json::exception&) {
    return Error{"the hosted application address is not valid UTF-8"};
  }
  return "window.location.replace(" + literal + ");";
}

bool is_local_address(std::string_view address) {
  // Any address of the scheme counts, whatever its host: WebKit hands all of
  // them to the program's handler.
  constexpr std::string_view kScheme = "kiln:";
  return address.size() >= kScheme.size() &&
         g_ascii_strncasecmp(address.data(), kScheme.data(), kScheme.size()) == 0;
}

bool hands_over_at_commit(std::string_view committed, std::string_view loading_page) {
  const std::string page = local_page(committed);
  return !page.empty() && page == local_page(loading_page);
}

void OwnLocalLoads::mark(std::string_view address) {
  if (is_local_address(address)) marks_.emplace_back(address);
}

bool local_load_allowed(LocalLoad load, bool automation) {
  return load != LocalLoad::kForeign || automation;
}

LocalLoad OwnLocalLoads::judge(std::string_view address) {
  if (!is_local_address(address)) return LocalLoad::kWeb;
  // Marks are compared as pages the scheme serves; an address of another
  // host is compared as written.
  const auto page_of = [](std::string_view local) {
    std::string page = local_page(local);
    return page.empty() ? std::string(local) : page;
  };
  const std::string page = page_of(address);
  auto mark = std::find_if(marks_.begin(), marks_.end(),
                           [&](const std::string& marked) { return page_of(marked) == page; });
  if (mark == marks_.end()) return LocalLoad::kForeign;
  marks_.erase(mark);
  return LocalLoad::kOwn;
}

void OwnLocalLoads::forget() {
  marks_.clear();
}

}  // namespace qm::app
