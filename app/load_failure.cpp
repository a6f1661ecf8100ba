#include "app/load_failure.h"

#include <string>

#include "app/http_text.h"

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

}  // namespace qm::app
