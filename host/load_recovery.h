// Failed loads and ended web processes of one view: the program's own error
// page in place of WebKit's line, automatic tries while a network failure is
// shown, and one reload after the web content process ends.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/answer_wait.h"
#include "app/load_failure.h"
#include "app/retry_policy.h"
#include "app/signal.h"
#include "host/timer.h"

namespace qm::host {

class LoadRecovery {
 public:
  // Connects to `view`'s load and process signals. The view must outlive
  // the returned object, whose destruction disconnects everything and stops
  // its timer. Its handlers point at it, so it stays where it was made.
  // Connect it before the view starts its first load.
  static std::unique_ptr<LoadRecovery> attach(WebKitWebView* view);
  // How long a load waits for its server's response headers before it is
  // ended as a server that is not answering; app::kNoAnswerBound unless a
  // test build of the program sets a shorter one before its first load.
  static void set_no_answer_bound(std::chrono::milliseconds bound);
  // Reloads `view`; on the error page, once the page shows that a try
  // runs. The reload keys come here.
  static void reload(WebKitWebView* view, bool bypass_cache);
  // Whether `view`'s main frame shows a page of the server's, not the
  // loading page or the program's error page. A view without recovery
  // shows whatever it committed, so it counts as showing one.
  static bool shows_server_page(WebKitWebView* view);
  // The main frame's answer is being saved as a download, and the window
  // has no page of the server's to stay on: when WebKit ends the load for
  // the download, the error page says that a file came instead.
  static void answer_became_file(WebKitWebView* view);
  ~LoadRecovery();
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

 private:
  using Clock = std::chrono::steady_clock;

  explicit LoadRecovery(WebKitWebView* view);
  void load_changed(WebKitLoadEvent event);
  void log_load_event(WebKitLoadEvent event);
  gboolean load_failed(const char* uri, const GError* error);
  void process_terminated(WebKitWebProcessTerminationReason reason);
  void show_error_page(app::ErrorPageKind kind, const std::string& uri);
  void watch_answer(app::LoadStep step);
  void try_again(bool bypass_cache);
  std::chrono::seconds next_retry_delay();
  void start_retry_timer(std::chrono::seconds delay);
  bool maybe_retry(app::RetryTrigger trigger);

  WebKitWebView* view_;
  // Cancelled when this object goes, so that no answer of the page's
  // reaches it afterwards.
  GCancellable* cancellable_ = g_cancellable_new();
  std::vector<Connection> connections_;
  Timer timer_;         // the next automatic try
  Timer answer_timer_;  // the wait for the server's answer
  app::ErrorPageKind shown_ = app::ErrorPageKind::None;
  bool error_page_loading_ = false;
  bool error_page_committed_ = false;  // the view shows the error page
  bool try_in_flight_ = false;
  bool server_page_shown_ = false;   // a web page of the server's committed last
  bool answer_became_file_ = false;  // the current load's answer is a download
  std::string requested_;            // the address of the latest main-frame navigation
  unsigned failed_tries_ = 0;
  std::optional<Clock::time_point> last_try_;
  std::optional<Clock::time_point> last_process_end_;
};

}  // namespace qm::host
