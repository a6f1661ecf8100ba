// Failed loads and ended web processes of one view: the program's own error
// page in place of WebKit's line, automatic tries while a network failure is
// shown, and one reload after the web content process ends.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/glib_ptr.h"
#include "app/handover.h"
#include "app/load_recovery.h"
#include "app/signal.h"
#include "host/timer.h"

namespace qm::host {

class LoadRecovery {
 public:
  // The recovery of `view`, whose webview hands it the view's load,
  // policy and process signals (Webview::connect_signals says in which
  // order). `own_loads` is the view's record of the program's own loads.
  // Both must outlive the object, whose destruction stops its timers and
  // cancels what it asked of the page. It watches the network monitor
  // itself, which is not the view's.
  LoadRecovery(WebKitWebView* view, app::OwnLocalLoads& own_loads);
  ~LoadRecovery();
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

  // How long a load waits for its server's response headers before it is
  // ended as a server that is not answering; app::kNoAnswerBound unless a
  // test build of the program sets a shorter one before its first load.
  static void set_no_answer_bound(std::chrono::milliseconds bound);

  // Reloads the view; on the error page, once the page shows that a try
  // runs. The reload keys come here.
  void reload(bool bypass_cache);
  // Whether the main frame shows a page of the server's, not the loading
  // page or the program's error page.
  bool shows_server_page() const { return server_page_shown_; }
  // The main frame's answer is being saved as a download, and the window
  // has no page of the server's to stay on: when WebKit ends the load for
  // the download, the error page says that a file came instead.
  void answer_became_file() { answer_became_file_ = true; }
  // The file the error page for a server that sent one stands for was
  // saved, or not: the page says so in `text` (app::sent_file_saved_text),
  // now or once it has committed.
  void file_ended(std::string text);

  // The view's signals, as its webview hands them on.
  // A main-frame navigation to `uri` was asked for ("decide-policy"): the
  // view's address still names the page before until the load commits.
  void navigation_requested(const char* uri);
  // The main frame's main resource answered ("decide-policy", response).
  void response_arrived() { watch_answer(app::LoadStep::ResponseArrived); }
  void load_changed(WebKitLoadEvent event);
  // "load-failed": TRUE when the program's error page takes WebKit's place.
  gboolean load_failed(const char* uri, const GError* error);
  // "load-failed-with-tls-errors": always the program's page, no exception.
  gboolean tls_failed(const char* uri, GTlsCertificateFlags flags);
  void process_terminated(WebKitWebProcessTerminationReason reason);

  // `on_waiting` is called with true when a main-frame load starts to wait
  // for its server and with false when that wait ends (app::server_wait).
  void set_on_waiting(std::function<void(bool waiting)> on_waiting) {
    on_waiting_ = std::move(on_waiting);
  }

 private:
  using Clock = std::chrono::steady_clock;

  void log_load_event(WebKitLoadEvent event);
  void tell_file();
  void show_error_page(app::ErrorPageKind kind, const std::string& uri);
  void watch_answer(app::LoadStep step);
  void note_wait(app::LoadStep step);
  void try_again(bool bypass_cache);
  std::chrono::seconds next_retry_delay();
  void start_retry_timer(std::chrono::seconds delay);
  bool maybe_retry(app::RetryTrigger trigger);

  WebKitWebView* view_;            // the view recovered; outlives this object
  app::OwnLocalLoads& own_loads_;  // the view's own loads, marked before each reload
  // Cancelled when this object goes, so that no answer of the page's
  // reaches it afterwards.
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  Connection network_changed_;                           // the network monitor's "network-changed"
  Timer timer_;                                          // the next automatic try
  Timer answer_timer_;                                   // the wait for the server's answer
  app::ErrorPageKind shown_ = app::ErrorPageKind::None;  // the error page shown or loading
  bool error_page_loading_ = false;                      // the error page's own load is on its way
  bool error_page_committed_ = false;                    // the view shows the error page
  bool try_in_flight_ = false;                           // a try away from the error page runs
  bool server_page_shown_ = false;             // a web page of the server's committed last
  bool answer_became_file_ = false;            // the current load's answer is a download
  bool process_gone_ = false;                  // the crash page's process ended; none runs now
  std::string error_address_;                  // the address the error page shown stands for
  std::string file_text_;                      // what became of the file, for the page to say
  std::string requested_;                      // the address of the latest main-frame navigation
  unsigned failed_tries_ = 0;                  // tries since the last page of the server's
  std::optional<Clock::time_point> last_try_;  // when the latest try started
  std::optional<Clock::time_point> last_process_end_;  // when the web process last ended
  bool waiting_ = false;                               // a load waits for its server
  std::function<void(bool waiting)> on_waiting_;
};

}  // namespace qm::host
