// Load recovery's decisions: which page a failed main-frame load gets, how
// long a load waits for its server's answer, when the program tries a
// failed address again by itself, what it does when the web content
// process ends, and the program's own error page with its words.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

// Which page a failed main-frame load gets: the program's own error page of
// one kind, or nothing (the failure is left to WebKit because it is no dead
// end: a cancelled load, a response that became a download, a refusal of the
// program's own navigation rules).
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

// How long a hosted load may wait for its server's answer. A server that
// took the connection and never sends response headers would otherwise keep
// the loading page (or the error page's "Trying again…") up for good.

// The wait for response headers after a request, or its latest redirect,
// went out. Once headers have arrived the load is never cut: a body that
// arrives slowly is still an answer.
inline constexpr std::chrono::seconds kNoAnswerBound{30};

// What happened to the main frame's load, as the wait sees it.
enum class LoadStep {
  Started,          // a request went out
  Redirected,       // the server answered with a redirect; a new request went out
  ResponseArrived,  // the main resource has its response headers
  Committed,        // the document has begun (comes after the headers)
  Finished,
  Failed,
};

enum class AnswerWatch {
  Start,  // (re)start the wait from now
  Stop,   // no wait runs
};

// `web_address`: the load goes to http or https. `own_page`: the load is one
// of the program's own pages (the error page shown under the failed
// address), which asks no server.
AnswerWatch answer_watch(LoadStep step, bool web_address, bool own_page);

// Whether the window shows that it waits for a server: from a main-frame
// load of a web address (the hand-over, a try away from the error page, a
// reload, a link) until its page commits or the load ends. WebKit paints
// no frame of the page it is navigating away from, so without a sign of
// the program's own the window looks hung while a slow server thinks.
enum class ServerWait {
  Begin,  // a wait begins, unless one runs already
  Keep,   // whatever runs goes on: a redirect or the answer's headers
  End,    // no wait runs
};

// `web_address` and `own_page` as for answer_watch. A redirect keeps the
// wait that runs, and so do the answer's headers: the page has not
// replaced the one shown until it commits.
ServerWait server_wait(LoadStep step, bool web_address, bool own_page);

// How long a wait runs before the window shows it: a start whose server
// answers at once shows nothing new.
inline constexpr std::chrono::milliseconds kServerWaitShownAfter{1000};

// When the program tries a failed address again by itself: a back-off timer
// and the desktop's "network is back", one try at a time, never while
// nobody can see the window.

// The wait before the automatic try after `failed_tries` failed ones:
// 2, 4, 8, 16, 32 seconds, then 60 seconds for good.
std::chrono::seconds retry_delay(unsigned failed_tries);

enum class RetryTrigger {
  Timer,             // the back-off wait is over
  NetworkAvailable,  // GNetworkMonitor said the network is available
};

struct RetryState {
  bool retryable_page_shown = false;  // the error page of a network failure
  bool try_in_flight = false;         // a load of the address is running
  bool window_seen = false;           // mapped, visible and not minimised
  // Time since the last try began; a burst of "network-changed" signals
  // (a flapping link, a VPN coming up) must not become a burst of loads.
  std::chrono::milliseconds since_last_try{std::chrono::milliseconds::max()};
};

// The shortest gap between two tries that the network signal starts.
inline constexpr std::chrono::seconds kMinimumNetworkRetryGap{2};

bool should_retry_now(RetryTrigger trigger, const RetryState& state);

// What the window does when its web content process ends: load the page
// again once, or, when it ended a short while before too, say so and wait
// for the user.
enum class ProcessEnd {
  Crashed,
  ExceededMemoryLimit,
  EndedByProgram,  // webkit_web_view_terminate_web_process: on purpose
};

enum class CrashAction { Nothing, Reload, ShowCrashPage };

// Two ends closer together than this are a page that keeps failing.
inline constexpr std::chrono::seconds kCrashRepeatWindow{60};

// `since_previous_end` is the time since the process ended last, nothing
// when it has not ended before in this view. `crash_page_shown`: the view
// shows, or is loading, the page that says the process keeps ending; when
// even that page's process ends, nothing more is loaded (each new process
// would end the same way, in a loop without a pause), and the window waits
// for the user's reload.
CrashAction after_process_end(ProcessEnd reason,
                              std::optional<std::chrono::milliseconds> since_previous_end,
                              bool crash_page_shown);

// The program's own error page: the words for each kind of failure and the
// compiled-in template (kept beside the asset table, never served by the
// local scheme) filled with them.
struct ErrorPageText {
  std::string title;    // heading and document title
  std::string message;  // one or two plain sentences, naming the host once
  // The status line while no try is due (a try's countdown takes it).
  std::string status = {};
};

// What the page that says the server sent a file says of the file, once
// its download has ended: "Saved NAME in FOLDER." or "Could not save NAME:
// REASON." (the name, folder and reason as a notice words them).
std::string sent_file_saved_text(std::string_view name, std::string_view folder);
std::string sent_file_failed_text(std::string_view name, std::string_view reason);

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
