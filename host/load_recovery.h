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
  void schedule_retry();
  bool maybe_retry(app::RetryTrigger trigger);

  WebKitWebView* view_;
  std::vector<Connection> connections_;
  Timer timer_;
  app::ErrorPageKind shown_ = app::ErrorPageKind::None;
  bool error_page_loading_ = false;
  bool error_page_committed_ = false;  // the view shows the error page
  bool try_in_flight_ = false;
  unsigned failed_tries_ = 0;
  std::optional<Clock::time_point> last_try_;
  std::optional<Clock::time_point> last_process_end_;
};

}  // namespace qm::host
