#include "tests/host/host_test.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/glib_ptr.h"
#include "app/invoke_key.h"
#include "app/main_thread.h"

namespace qm::host::test {
namespace {

HostTest* current_test = nullptr;

// The directory that holds every test's HOME; removed when the run ends.
std::string& run_root() {
  static std::string root;
  return root;
}

void set_homes(const std::string& base) {
  const std::string home = base + "/home";
  const std::pair<const char*, std::string> homes[] = {
      {"HOME", home},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_CACHE_HOME", home + "/.cache"},
  };
  for (const auto& [name, path] : homes) {
    std::filesystem::create_directories(path);
    g_setenv(name, path.c_str(), TRUE);
  }
}

// The key under which a watched object carries the slot that its
// finalization clears (GObject clears qdata in g_object_finalize).
GQuark finalized_quark() {
  static const GQuark quark = g_quark_from_static_string("qm-host-test-finalized");
  return quark;
}

enum class Display { Unknown, Ready, Missing };
Display display = Display::Unknown;

}  // namespace

void HostTest::SetUp() {
  if (display == Display::Unknown) {
    int argc = 1;
    char name[] = "qm_host_tests";
    char* argv_storage[] = {name, nullptr};
    char** argv = argv_storage;
    display = gtk_init_check(&argc, &argv) ? Display::Ready : Display::Missing;
  }
  if (display == Display::Missing) {
    // Under ctest the display is part of the harness: no display there is
    // a broken run, not a reason to skip.
    if (g_getenv("QM_HOST_TESTS_NEED_DISPLAY") != nullptr)
      FAIL() << "GTK could not open the display (DISPLAY="
             << (g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : "") << ")";
    GTEST_SKIP() << "no display";
  }

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised names hold a "/".
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  root_ = run_root() + "/" + name;
  set_homes(root_);
  current_test = this;
}

void HostTest::TearDown() {
  release_objects();
  current_test = nullptr;

  // Finalizing can take a few turns of the main loop (WebKit drops some
  // references from idle callbacks), so the check waits, within a bound.
  auto all_gone = [this] {
    return std::all_of(watched_.begin(), watched_.end(),
                       [](const Watched& w) { return w.object == nullptr; });
  };
  const bool gone = wait_until(all_gone, kFinalizeBound, "the test's objects to be finalized");
  (void)gone;  // each survivor is reported below
  for (Watched& w : watched_) {
    if (w.object == nullptr) continue;
    ADD_FAILURE() << w.type << (w.what.empty() ? "" : " (" + w.what + ")")
                  << " was not finalized; reference count " << G_OBJECT(w.object)->ref_count;
    g_object_steal_qdata(G_OBJECT(w.object), finalized_quark());
  }
  watched_.clear();
  // The test's directories stay until the run ends: WebKit's web and
  // network processes of this test may still be writing into them.
}

::testing::AssertionResult HostTest::wait_until(const std::function<bool()>& condition,
                                                std::chrono::milliseconds bound,
                                                std::string_view what) {
  const gint64 deadline =
      g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(bound).count();
  // The tick wakes the blocking iteration, so the deadline is seen even
  // when nothing else happens on the main loop.
  const guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = condition();
  while (!held && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = condition();
  }
  g_source_remove(tick);
  if (held) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "timed out after " << bound.count() << " ms waiting for " << what;
}

void HostTest::expect_finalized(gpointer object, std::string what) {
  ASSERT_NE(object, nullptr) << "expect_finalized of a null object: " << what;
  // An object carries one slot; a second registration would free the first.
  if (g_object_get_qdata(G_OBJECT(object), finalized_quark()) != nullptr) return;
  Watched& w = watched_.emplace_back();
  w.object = object;
  w.original = object;
  w.type = G_OBJECT_TYPE_NAME(object);
  w.what = std::move(what);
  g_object_set_qdata_full(G_OBJECT(object), finalized_quark(), &w.object,
                          [](gpointer slot) { *static_cast<gpointer*>(slot) = nullptr; });
}

bool HostTest::finalized(gpointer object) const {
  for (const Watched& w : watched_)
    if (w.original == object) return w.object == nullptr;
  ADD_FAILURE() << "finalized() of an object that expect_finalized never saw";
  return false;
}

WebviewEnvironment& HostTest::environment() {
  if (environment_ != nullptr) return *environment_;
  config_ = app::build_app_config();
  auto key = app::make_invoke_key();
  EXPECT_TRUE(key) << key.error().message;
  invoke_key_ = key ? key.value() : std::string(20, 'k');
  scripts_ = std::make_unique<bridge::RunScripts>(bridge::render_run_scripts(config_, invoke_key_));
  auto commands = Commands::start(invoke_key_);
  if (!commands) {
    // Nothing of the test can run without them.
    std::fprintf(stderr, "qm_host_tests: the commands did not start: %s\n",
                 commands.error().message.c_str());
    std::abort();
  }
  Commands& kept = keep(std::move(commands).value());
  auto environment = std::make_unique<WebviewEnvironment>(config_, *scripts_, kept.gate(),
                                                          machine_render_path(), false);
  environment_ = environment.get();
  // As at exit: the contexts go (release) before the environment does.
  cleanups_.push_back([this, owned = std::shared_ptr<WebviewEnvironment>(std::move(environment))] {
    owned->release();
    environment_ = nullptr;
  });
  return *environment_;
}

GtkBox* HostTest::new_window_box() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  // GTK owns a top-level window until it is destroyed; the slot follows it
  // so that teardown destroys only a window the test left standing.
  auto slot = std::make_shared<gpointer>(window);
  g_object_add_weak_pointer(G_OBJECT(window), slot.get());
  cleanups_.push_back([slot] {
    if (*slot == nullptr) return;
    GtkWidget* standing = GTK_WIDGET(*slot);
    g_object_remove_weak_pointer(G_OBJECT(standing), slot.get());
    gtk_widget_destroy(standing);
  });
  return GTK_BOX(box);
}

LoadRecord& HostTest::record_loads(WebKitWebView* view) {
  LoadRecord& record = loads_.emplace_back();
  record.connections.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [&record](WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_COMMITTED) ++record.committed;
        if (event == WEBKIT_LOAD_FINISHED) ++record.finished;
      }));
  record.connections.push_back(connect<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
      view, "load-failed",
      [&record](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error) -> gboolean {
        record.failure = std::string(uri ? uri : "") + ": " + (error ? error->message : "");
        return FALSE;
      }));
  return record;
}

::testing::AssertionResult HostTest::wait_for_load(const LoadRecord& loads, int count) {
  auto waited =
      wait_until([&] { return loads.finished >= count; }, kLoadBound, "a page load to finish");
  if (!waited) return waited << " (last failure: " << loads.failure << ")";
  if (!loads.failure.empty())
    return ::testing::AssertionFailure() << "the load failed: " << loads.failure;
  return ::testing::AssertionSuccess();
}

namespace {

struct ScriptCall {
  bool done = false;
  std::string text;
};

}  // namespace

std::string HostTest::run_async(WebKitWebView* view, const std::string& body,
                                std::chrono::milliseconds bound) {
  auto call = std::make_shared<ScriptCall>();
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
      cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<ScriptCall>> holder(
            static_cast<std::shared_ptr<ScriptCall>*>(data));
        ScriptCall& call = **holder;
        GErrorPtr error;
        auto value =
            GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, out(error)));
        call.done = true;
        if (!value) {
          call.text = std::string("error: ") + (error ? error->message : "no value");
          return;
        }
        GCharPtr json(jsc_value_to_json(value.get(), 0));
        call.text = json ? json.get() : "error: the value has no JSON form";
      },
      new std::shared_ptr<ScriptCall>(call));
  if (auto waited = wait_until([&] { return call->done; }, bound, "a page script to settle");
      !waited) {
    g_cancellable_cancel(cancellable.get());
    ADD_FAILURE() << waited.message();
    return "error: the script did not settle";
  }
  return call->text;
}

std::vector<const ObservedRequest*> HostTest::requests_of(std::string_view scheme) const {
  std::vector<const ObservedRequest*> found;
  for (const ObservedRequest& request : requests_)
    if (request.scheme == scheme) found.push_back(&request);
  return found;
}

::testing::AssertionResult HostTest::wait_requests_finalized() {
  auto waited = wait_until(
      [this] {
        return std::all_of(requests_.begin(), requests_.end(),
                           [](const ObservedRequest& r) { return r.finalized(); });
      },
      kFinalizeBound, "every scheme request to be finalized");
  if (waited) return waited;
  for (const ObservedRequest& r : requests_)
    if (!r.finalized()) waited << "\n  still alive: " << r.method << " " << r.uri;
  return waited;
}

void HostTest::release_objects() {
  while (!cleanups_.empty()) {
    auto cleanup = std::move(cleanups_.back());
    cleanups_.pop_back();
    cleanup();
  }
  for (LoadRecord& record : loads_) record.connections.clear();
}

void HostTest::observe_request(WebKitURISchemeRequest* request, const char* scheme) {
  HostTest* test = current_test;
  if (test == nullptr) return;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string what = std::string(method ? method : "") + " " + (uri ? uri : "");
  test->expect_finalized(request, what);
  ObservedRequest& observed = test->requests_.emplace_back();
  observed.scheme = scheme;
  observed.method = method ? method : "";
  observed.uri = uri ? uri : "";
  for (const Watched& w : test->watched_)
    if (w.original == request) observed.alive = &w.object;
}

}  // namespace qm::host::test

// The program registers its schemes through register_scheme(), which hands
// WebKit a callback of its own. This binary puts itself between the two: the
// definition below is what the program's calls bind to, and it registers a
// wrapper callback with WebKit's function that records each request before
// the program's callback gets it. Nothing of the program changes.
namespace {

struct Wrapped {
  std::string scheme;
  WebKitURISchemeRequestCallback callback;
  gpointer data;
  GDestroyNotify destroy;
};

}  // namespace

extern "C" void webkit_web_context_register_uri_scheme(WebKitWebContext* context,
                                                       const gchar* scheme,
                                                       WebKitURISchemeRequestCallback callback,
                                                       gpointer user_data,
                                                       GDestroyNotify user_data_destroy_func) {
  using Register = void (*)(WebKitWebContext*, const gchar*, WebKitURISchemeRequestCallback,
                            gpointer, GDestroyNotify);
  static const auto real =
      reinterpret_cast<Register>(dlsym(RTLD_NEXT, "webkit_web_context_register_uri_scheme"));
  if (real == nullptr) {
    std::fprintf(stderr,
                 "qm_host_tests: WebKit's webkit_web_context_register_uri_scheme not found\n");
    std::abort();
  }
  real(
      context, scheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* wrapped = static_cast<Wrapped*>(data);
        qm::host::test::HostTest::observe_request(request, wrapped->scheme.c_str());
        wrapped->callback(request, wrapped->data);
      },
      new Wrapped{scheme, callback, user_data, user_data_destroy_func},
      [](gpointer data) {
        auto* wrapped = static_cast<Wrapped*>(data);
        if (wrapped->destroy != nullptr) wrapped->destroy(wrapped->data);
        delete wrapped;
      });
}

#ifdef QM_LSAN_SUPPRESSIONS
// The sanitized tree's options: leaks are looked for, suppressed only for
// the system libraries in tests/lsan.supp, and a UBSan finding stops the run.
// The sanitizer runtimes look these hooks up by their reserved names.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "detect_leaks=1:abort_on_error=0";
}
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "suppressions=" QM_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
extern "C" __attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
// NOLINTEND(bugprone-reserved-identifier)
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qm::mark_main_thread();
  // Every home directory of the run lies under one temporary root, set
  // before GLib or GTK reads (and caches) any of them; each test then gets
  // fresh ones below it.
  qm::GCharPtr root(g_dir_make_tmp("qm-host-XXXXXX", nullptr));
  if (!root) {
    std::fprintf(stderr, "qm_host_tests: cannot make a temporary directory\n");
    return 1;
  }
  qm::host::test::run_root() = root.get();
  qm::host::test::set_homes(root.get());
  // No accessibility bus: the tests have none, and GTK would look for it.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  // Mesa would keep a shader cache in each test's home, for nothing.
  g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(root.get(), ignored);
  return status;
}
