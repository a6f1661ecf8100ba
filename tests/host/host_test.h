// The fixture of the in-process host tests: GTK and WebKit on a real X
// display, in this process, with the program's own host objects.
//
// Each test gets a fresh HOME and XDG homes, so no website data is shared
// between tests or written outside the test's directory. The fixture owns
// what a test makes (the run-wide environment, top-level windows, any object
// handed to keep()) and releases it in the reverse order of making at
// teardown. Every object registered with expect_finalized must then be gone:
// the fixture runs the main loop, within a bound, until each one's slot is
// null, and fails the test naming the type of every object still alive.
//
// The slot is cleared from the object's finalization, not by a weak
// pointer: GObject notifies weak pointers when an object is disposed, and
// gtk_widget_destroy disposes a widget whoever still holds it, so a weak
// pointer reads null for a destroyed widget that a leaked reference keeps
// in memory.
//
// Every private-scheme request WebKit hands to the program is recorded
// (requests()) and registered with expect_finalized the moment it arrives,
// so a request that a glue path never finishes fails the test that made it.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/signal.h"
#include "bridge/scripts.h"
#include "host/commands.h"
#include "host/webview_environment.h"

namespace qm::host::test {

using namespace std::chrono_literals;

// Bounds of the waits. The sanitized build runs several times slower, and
// the first page load of a run starts WebKit's web and network processes.
inline constexpr std::chrono::milliseconds kLoadBound = 30s;
inline constexpr std::chrono::milliseconds kScriptBound = 20s;
inline constexpr std::chrono::milliseconds kFinalizeBound = 10s;

// A private-scheme request as WebKit handed it to the program.
struct ObservedRequest {
  std::string scheme;
  std::string method;
  std::string uri;
  // Null once the WebKitURISchemeRequest has been finalized.
  const gpointer* alive = nullptr;

  bool finalized() const { return *alive == nullptr; }
};

// The loads of one view: finished loads and the text of the last failure.
struct LoadRecord {
  int finished = 0;
  int committed = 0;
  std::string failure;
  std::vector<Connection> connections;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the default main context until `condition` holds; fails, naming
  // `what`, once `bound` has passed.
  ::testing::AssertionResult wait_until(const std::function<bool()>& condition,
                                        std::chrono::milliseconds bound, std::string_view what);

  // Registers `object` to be finalized by the end of the test, once the
  // fixture has released what it owns. `what` says which object it is.
  void expect_finalized(gpointer object, std::string what = {});
  // Whether an object registered with expect_finalized is gone already.
  bool finalized(gpointer object) const;

  // The run-wide objects the program's main() makes: configuration, page
  // scripts with the run's key, the commands behind the gate and the
  // webview environment. Made on first use, released at teardown after
  // everything made later (environment.release() first, as at exit).
  WebviewEnvironment& environment();
  const app::AppConfig& config() const { return config_; }
  const std::string& invoke_key() const { return invoke_key_; }

  // A shown top-level window holding a vertical box; destroyed at teardown
  // unless the test destroyed it already.
  GtkBox* new_window_box();

  // Keeps `object` until teardown.
  template <typename T>
  T& keep(std::unique_ptr<T> object) {
    T& kept = *object;
    auto shared = std::shared_ptr<T>(std::move(object));
    cleanups_.push_back([shared]() mutable { shared.reset(); });
    return kept;
  }

  // Records the load events of `view` from now on.
  LoadRecord& record_loads(WebKitWebView* view);
  ::testing::AssertionResult wait_for_load(const LoadRecord& loads, int count = 1);

  // Runs `body` as the body of an async function in the main frame of
  // `view` and gives the JSON text of the value its promise settles with,
  // or "error: ..." when the script throws or does not finish in time.
  std::string run_async(WebKitWebView* view, const std::string& body,
                        std::chrono::milliseconds bound = kScriptBound);

  // Every private-scheme request of this test, in arrival order.
  const std::deque<ObservedRequest>& requests() const { return requests_; }
  std::vector<const ObservedRequest*> requests_of(std::string_view scheme) const;
  // Waits until every request of this test so far has been finalized.
  ::testing::AssertionResult wait_requests_finalized();

  // Releases what the fixture owns, last made first. Idempotent; teardown
  // calls it too.
  void release_objects();

 public:
  // Called for each private-scheme request WebKit hands to the program.
  static void observe_request(WebKitURISchemeRequest* request, const char* scheme);

 private:
  struct Watched {
    gpointer object = nullptr;  // null once finalized
    gpointer original = nullptr;
    std::string type;
    std::string what;
  };

  std::string root_;
  std::deque<Watched> watched_;
  std::deque<ObservedRequest> requests_;
  std::deque<LoadRecord> loads_;
  std::vector<std::function<void()>> cleanups_;

  app::AppConfig config_;
  std::string invoke_key_;
  std::unique_ptr<bridge::RunScripts> scripts_;
  WebviewEnvironment* environment_ = nullptr;
};

}  // namespace qm::host::test
