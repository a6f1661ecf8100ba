#include "host/load_recovery.h"

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include "app/load_recovery.h"
#include "app/log.h"
#include "app/main_thread.h"
#include "host/own_loads.h"

namespace qm::host {
namespace {

static_assert(app::kWebKitNetworkErrorCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(app::kGioNetworkUnreachable == G_IO_ERROR_NETWORK_UNREACHABLE);
static_assert(app::kGioHostUnreachable == G_IO_ERROR_HOST_UNREACHABLE);

std::chrono::milliseconds since(std::chrono::steady_clock::time_point then) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               then);
}

app::ProcessEnd process_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return app::ProcessEnd::ExceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return app::ProcessEnd::EndedByProgram;
    case WEBKIT_WEB_PROCESS_CRASHED:
      break;
  }
  return app::ProcessEnd::Crashed;
}

// Names for the log lines.
const char* kind_name(app::ErrorPageKind kind) {
  switch (kind) {
    case app::ErrorPageKind::None:
      return "none";
    case app::ErrorPageKind::Offline:
      return "offline";
    case app::ErrorPageKind::Unreachable:
      return "unreachable";
    case app::ErrorPageKind::NotAnswering:
      return "not answering";
    case app::ErrorPageKind::Insecure:
      return "insecure";
    case app::ErrorPageKind::SentFile:
      return "sent a file";
    case app::ErrorPageKind::Crashed:
      break;
  }
  return "crashed";
}

const char* end_name(app::ProcessEnd end) {
  switch (end) {
    case app::ProcessEnd::ExceededMemoryLimit:
      return "memory limit";
    case app::ProcessEnd::EndedByProgram:
      return "ended by the program";
    case app::ProcessEnd::Crashed:
      break;
  }
  return "crashed";
}

const char* trigger_name(app::RetryTrigger trigger) {
  return trigger == app::RetryTrigger::Timer ? "timer" : "network available";
}

// What the error page's status line shows; see resources/error.html.
constexpr const char* kTryingScript = "window.qmErrorPage?.trying();";

void run_in_page(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// How long a load waits for response headers (LoadRecovery::set_no_answer_bound).
std::chrono::milliseconds& no_answer_bound() {
  static std::chrono::milliseconds bound = app::kNoAnswerBound;
  return bound;
}

// Whether someone can see the window the view is in: a shown toplevel that
// is not minimised. Hidden or minimised, a retry would load for nobody.
bool window_seen(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (top == nullptr || !gtk_widget_is_toplevel(top) || !gtk_widget_get_visible(top)) return false;
  GdkWindow* window = gtk_widget_get_window(top);
  if (window == nullptr) return false;
  const GdkWindowState state = gdk_window_get_state(window);
  return (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

}  // namespace

void LoadRecovery::set_no_answer_bound(std::chrono::milliseconds bound) {
  no_answer_bound() = bound;
}

void LoadRecovery::reload(bool bypass_cache) {
  assert_main_thread("LoadRecovery::reload");
  // No process shows the crash page any more: a reload would restore the
  // history item from WebKit's cache without asking the server, and the
  // view may name no address at all. The address the crash page stood for
  // is asked for anew, as after the first end.
  if (process_gone_ && !error_address_.empty()) {
    g_debug("recovery: reload after the crash page's process ended: %s",
            log_text(error_address_).c_str());
    load_own_uri(view_, own_loads_, error_address_.c_str());
    return;
  }
  try_again(bypass_cache);
}

// WebKit keeps showing the error page's last painted frame while the new
// load is on its way, so the page first paints "Trying again…" and the
// load starts when it says that frame is out.
void LoadRecovery::try_again(bool bypass_cache) {
  if (!error_page_committed_ || shown_ == app::ErrorPageKind::None) {
    // The program's own reload: while the hosted page is still on its way
    // it reloads the loading page, whose commit hands over again.
    reload_own(view_, own_loads_, bypass_cache);
    return;
  }
  // The callback holds the cancellable: a cancelled one means this
  // object is gone.
  struct Pending {
    LoadRecovery* self;
    GObjectPtr<GCancellable> cancellable;
    bool bypass;
  };
  auto* pending = new Pending{this, cancellable_, bypass_cache};
  webkit_web_view_call_async_javascript_function(
      view_, "return window.qmErrorPage?.showTrying();", -1, nullptr, nullptr, nullptr,
      cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorPtr error;
        auto value =
            GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, out(error)));
        if (g_cancellable_is_cancelled(pending->cancellable.get()) != FALSE) return;
        // A page that did not paint its line is still tried again.
        if (error) g_debug("recovery: status line not shown: %s", log_text(error->message).c_str());
        reload_own(pending->self->view_, pending->self->own_loads_, pending->bypass);
      },
      pending);
}

LoadRecovery::LoadRecovery(WebKitWebView* view, app::OwnLocalLoads& own_loads)
    : view_(view), own_loads_(own_loads) {
  network_changed_ = connect<void(GNetworkMonitor*, gboolean)>(
      g_network_monitor_get_default(), "network-changed",
      [this](GNetworkMonitor*, gboolean available) {
        g_debug("recovery: network changed, %s", available ? "available" : "unavailable");
        if (available) maybe_retry(app::RetryTrigger::NetworkAvailable);
      });
}

// The handler goes before the timers, so none of them runs against a
// half-destroyed object.
LoadRecovery::~LoadRecovery() {
  network_changed_.disconnect();
  g_cancellable_cancel(cancellable_.get());
}

void LoadRecovery::navigation_requested(const char* uri) {
  requested_ = uri != nullptr ? uri : "";
}

gboolean LoadRecovery::tls_failed(const char* uri, GTlsCertificateFlags flags) {
  g_debug("load failed: %s: certificate not trusted (flags 0x%x)", log_text(uri ? uri : "").c_str(),
          static_cast<unsigned>(flags));
  // No exception is ever allowed for the certificate: the page says what
  // happened and offers no way past it.
  show_error_page(app::ErrorPageKind::Insecure, uri ? uri : "");
  return TRUE;
}

void LoadRecovery::load_changed(WebKitLoadEvent event) {
  log_load_event(event);
  if (event == WEBKIT_LOAD_STARTED) {
    answer_became_file_ = false;
    process_gone_ = false;
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view_);
    server_page_shown_ = !error_page_loading_ && app::is_web_address(uri != nullptr ? uri : "");
  }
  app::LoadStep step = app::LoadStep::Finished;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      step = app::LoadStep::Started;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      step = app::LoadStep::Redirected;
      break;
    case WEBKIT_LOAD_COMMITTED:
      step = app::LoadStep::Committed;
      break;
    case WEBKIT_LOAD_FINISHED:
      step = app::LoadStep::Finished;
      break;
  }
  watch_answer(step);
  note_wait(step);
  if (event == WEBKIT_LOAD_STARTED && !error_page_loading_ && shown_ != app::ErrorPageKind::None) {
    // A load away from the error page: a try of ours, a reload key, the
    // page's own "Try again". The error page stays up until the load
    // commits, so it says that a try runs.
    try_in_flight_ = true;
    last_try_ = Clock::now();
    if (error_page_committed_) run_in_page(view_, kTryingScript);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    if (error_page_loading_) {
      error_page_loading_ = false;
      return;
    }
    // A page of the server's: whatever it is, the failure is over.
    shown_ = app::ErrorPageKind::None;
    try_in_flight_ = false;
    failed_tries_ = 0;
    timer_.stop();
  }
}

// The view's load events, said here because only this object knows which
// commit is its error page's, shown under the failed address. The view's
// address changes when a load commits, so the lines of a load that has not
// committed yet name none: the view would still give the page before (the
// "navigation:" line names where a load goes).
void LoadRecovery::log_load_event(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      g_debug("load started");
      return;
    case WEBKIT_LOAD_REDIRECTED:
      g_debug("load redirected");
      return;
    case WEBKIT_LOAD_COMMITTED:
      error_page_committed_ = error_page_loading_;
      if (error_page_committed_ && shown_ == app::ErrorPageKind::SentFile && !file_text_.empty())
        tell_file();
      break;
    case WEBKIT_LOAD_FINISHED:
      break;
  }
  const char* uri = webkit_web_view_get_uri(view_);
  const char* page = error_page_committed_ ? "error page for " : "";
  if (event == WEBKIT_LOAD_COMMITTED)
    g_debug("load committed: %s%s", page, log_text(uri ? uri : "").c_str());
  else
    g_debug("load finished: %s%s", page, log_text(uri ? uri : "").c_str());
}

// Starts or ends the wait for the server's answer to the main frame's
// request. A wait that runs out ends the load and shows the error page of a
// server that is not answering, which then tries again by itself.
void LoadRecovery::watch_answer(app::LoadStep step) {
  if (app::answer_watch(step, app::is_web_address(requested_), error_page_loading_) ==
      app::AnswerWatch::Stop) {
    answer_timer_.stop();
    return;
  }
  const std::string address = requested_;
  answer_timer_.start(no_answer_bound(), [this, address] {
    g_debug("recovery: no answer from %s in %lld ms", log_text(address).c_str(),
            static_cast<long long>(no_answer_bound().count()));
    try_in_flight_ = false;
    webkit_web_view_stop_loading(view_);
    show_error_page(app::ErrorPageKind::NotAnswering, address);
  });
}

// The window shows a wait that goes on; the decision is app::server_wait's.
void LoadRecovery::note_wait(app::LoadStep step) {
  const app::ServerWait wait =
      app::server_wait(step, app::is_web_address(requested_), error_page_loading_);
  if (wait == app::ServerWait::Keep) return;
  const bool waiting = wait == app::ServerWait::Begin;
  if (waiting == waiting_) return;
  waiting_ = waiting;
  if (on_waiting_) on_waiting_(waiting);
}

gboolean LoadRecovery::load_failed(const char* uri, const GError* error) {
  answer_timer_.stop();
  note_wait(app::LoadStep::Failed);
  try_in_flight_ = false;
  const std::string address = uri ? uri : "";
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  const app::LoadFailure failure{
      address, error ? g_quark_to_string(error->domain) : "", error ? error->code : 0,
      monitor == nullptr || g_network_monitor_get_network_available(monitor) != FALSE};
  g_debug("load failed: %s: %s", log_text(address).c_str(),
          log_text(error ? error->message : "").c_str());
  if (answer_became_file_) {
    // WebKit ended the load because its answer goes to a download; with no
    // page of the server's to stay on, the window would be left on the
    // loading page, or on an error page that would try, and download, again.
    answer_became_file_ = false;
    show_error_page(app::ErrorPageKind::SentFile, address);
    return TRUE;
  }
  const app::ErrorPageKind kind = app::classify_load_failure(failure);
  if (kind == app::ErrorPageKind::None) return FALSE;
  show_error_page(kind, address);
  return TRUE;
}

void LoadRecovery::file_ended(std::string text) {
  file_text_ = std::move(text);
  g_debug("recovery: the file the server sent: %s", log_text(file_text_).c_str());
  if (error_page_committed_ && shown_ == app::ErrorPageKind::SentFile) tell_file();
}

void LoadRecovery::tell_file() {
  // The text is the program's words with names made valid UTF-8, so the
  // JSON string is a safe script literal.
  run_in_page(
      view_,
      "window.qmErrorPage?.tell(" +
          nlohmann::json(file_text_).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
          ");");
}

void LoadRecovery::process_terminated(WebKitWebProcessTerminationReason reason) {
  std::optional<std::chrono::milliseconds> since_previous;
  if (last_process_end_) since_previous = since(*last_process_end_);
  const app::ProcessEnd end = process_end(reason);
  const bool crash_page_shown = shown_ == app::ErrorPageKind::Crashed;
  const app::CrashAction action = app::after_process_end(end, since_previous, crash_page_shown);
  if (action == app::CrashAction::Nothing) {
    if (crash_page_shown) process_gone_ = true;
    g_debug(
        "recovery: web process ended (%s): %s", end_name(end),
        crash_page_shown ? "it showed the crash page, nothing is loaded again" : "nothing to do");
    return;
  }
  last_process_end_ = Clock::now();
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || *uri == '\0') {
    g_debug("recovery: web process ended (%s): no page to load again", end_name(end));
    return;
  }
  g_debug("recovery: web process ended (%s): %s %s", end_name(end),
          action == app::CrashAction::Reload ? "reload" : "crash page for", log_text(uri).c_str());
  if (action == app::CrashAction::Reload) {
    // A reload without a process restores the history item, which WebKit
    // answers from its cache without asking the server (even when told to
    // bypass it); the page is asked for anew instead, so the server sees
    // the reload and its cookies.
    load_own_uri(view_, own_loads_, uri);
  } else {
    show_error_page(app::ErrorPageKind::Crashed, uri);
  }
}

// Loads the error page under the failed address, so that a reload (ours,
// a key, the page's button) asks for that address again.
void LoadRecovery::show_error_page(app::ErrorPageKind kind, const std::string& uri) {
  std::optional<std::chrono::seconds> next_try;
  if (app::retries_by_itself(kind)) next_try = next_retry_delay();
  const std::string html = app::error_page_html(
      kind, uri, next_try, std::chrono::duration_cast<std::chrono::seconds>(no_answer_bound()));
  g_debug("recovery: error page (%s) for %s", kind_name(kind), log_text(uri).c_str());
  shown_ = kind;
  error_address_ = uri;
  try_in_flight_ = false;
  error_page_loading_ = true;
  webkit_web_view_load_alternate_html(view_, html.c_str(), uri.c_str(), nullptr);
  if (next_try) {
    start_retry_timer(*next_try);
  } else {
    timer_.stop();
  }
}

std::chrono::seconds LoadRecovery::next_retry_delay() {
  const auto delay = app::retry_delay(failed_tries_);
  if (failed_tries_ < 16) ++failed_tries_;
  return delay;
}

void LoadRecovery::start_retry_timer(std::chrono::seconds delay) {
  g_debug("recovery: retry in %lld ms",
          static_cast<long long>(std::chrono::milliseconds(delay).count()));
  timer_.start(delay, [this] {
    if (maybe_retry(app::RetryTrigger::Timer) || try_in_flight_ || !app::retries_by_itself(shown_))
      return;
    // The try was not due (nobody sees the window): wait again, and the
    // page counts down to the new time.
    const auto later = next_retry_delay();
    if (error_page_committed_)
      run_in_page(view_, "window.qmErrorPage?.countDown(" + std::to_string(later.count()) + ");");
    start_retry_timer(later);
  });
}

bool LoadRecovery::maybe_retry(app::RetryTrigger trigger) {
  app::RetryState state;
  state.retryable_page_shown = !error_page_loading_ && app::retries_by_itself(shown_);
  state.try_in_flight = try_in_flight_;
  state.window_seen = window_seen(view_);
  if (last_try_) state.since_last_try = since(*last_try_);
  if (!app::should_retry_now(trigger, state)) {
    // Only a retry that was due is worth a line: one while a try is running
    // or with no error page shown was never going to happen.
    if (state.retryable_page_shown && !state.try_in_flight)
      g_debug("recovery: retry skipped (%s): %s", trigger_name(trigger),
              state.window_seen ? "last try too recent" : "window not seen");
    return false;
  }
  g_debug("recovery: retry run (%s)", trigger_name(trigger));
  timer_.stop();
  try_in_flight_ = true;
  last_try_ = Clock::now();
  try_again(false);
  return true;
}

}  // namespace qm::host
