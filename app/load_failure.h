// Which page a failed main-frame load gets: the program's own error page of
// one kind, or nothing (the failure is left to WebKit because it is no dead
// end: a cancelled load, a response that became a download, a refusal of the
// program's own navigation rules).
#pragma once

#include <string_view>

namespace qm::app {

enum class ErrorPageKind {
  None,          // leave the failure alone
  Offline,       // the desktop has no network
  Unreachable,   // the server did not answer: name, refused, reset, timeout
  NotAnswering,  // the server took the request and sent no answer in time
  Insecure,      // TLS failed; there is no way past it
  Crashed,       // the web content process ended twice within a short time
  SentFile,      // the server answered with a file, saved as a download
};

// Error domains by their quark names and the WebKit codes the decision
// needs; host/ checks them against WebKit's enumerations at compile time.
inline constexpr std::string_view kWebKitNetworkErrorDomain = "WebKitNetworkError";
inline constexpr std::string_view kWebKitPolicyErrorDomain = "WebKitPolicyError";
inline constexpr std::string_view kWebKitDownloadErrorDomain = "WebKitDownloadError";
inline constexpr std::string_view kGioErrorDomain = "g-io-error-quark";
inline constexpr std::string_view kResolverErrorDomain = "g-resolver-error-quark";
inline constexpr std::string_view kTlsErrorDomain = "g-tls-error-quark";
inline constexpr int kWebKitNetworkErrorCancelled = 302;
// G_IO_ERROR_NETWORK_UNREACHABLE and G_IO_ERROR_HOST_UNREACHABLE.
inline constexpr int kGioNetworkUnreachable = 38;
inline constexpr int kGioHostUnreachable = 37;

struct LoadFailure {
  std::string_view uri;     // the address that failed
  std::string_view domain;  // g_quark_to_string(error->domain)
  int code = 0;
  bool network_available = true;  // GNetworkMonitor's answer at the failure
};

ErrorPageKind classify_load_failure(const LoadFailure& failure);

// Whether `uri` is an http or https address (the scheme in any case).
bool is_web_address(std::string_view uri);

// Whether the program tries a page of this kind again by itself: the
// network kinds only. A certificate is not fixed by asking again soon, and a
// page that keeps crashing the process waits for the user.
bool retries_by_itself(ErrorPageKind kind);

}  // namespace qm::app
