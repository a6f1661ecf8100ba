// Quillmere desktop: start-up and the hand-over to the hosted application.
//
// The program takes no options and reads no configuration file. It builds
// its compiled-in configuration, opens the window `main` with the loading
// page and, once that page's load has committed, hands the window over to
// the hosted application. A start while it runs raises the running window
// instead.
#include <gtk/gtk.h>
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/config.h"
#include "app/external_scheme.h"
#include "app/fatal.h"
#include "app/handover.h"
#include "app/invoke_key.h"
#include "app/main_thread.h"
#include "app/network_hints.h"
#include "app/single_instance.h"
#include "bridge/scripts.h"
#include "host/application.h"
#include "host/color_scheme.h"
#include "host/commands.h"
#include "host/connect_ahead.h"
#include "host/environment.h"
#include "host/load_recovery.h"
#include "host/page_sandbox.h"
#include "host/render_path.h"
#include "host/single_instance.h"
#include "host/webview_environment.h"

namespace {

// The hosted application; compiled in, never configurable at run time.
constexpr const char* kHostedAppUrl = QM_HOSTED_APP_URL;

// Linux keeps at most 15 bytes of a thread name.
constexpr const char* kConfigThreadName = "generated kiln";
constexpr std::size_t kConfigThreadStack = std::size_t{8} * 1024 * 1024;

struct ConfigJob {
  std::optional<qm::app::AppConfig> result;
};

void* build_config_thread(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  pthread_setname_np(pthread_self(), kConfigThreadName);
  job->result.emplace(qm::app::build_app_config());
  return nullptr;
}

// Builds the configuration on a thread of its own with an 8 MiB stack; the
// main thread waits for it.
qm::app::AppConfig build_config() {
  ConfigJob job;
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, kConfigThreadStack) != 0 ||
      pthread_create(&thread, &attributes, build_config_thread, &job) != 0)
    qm::fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  if (!job.result) qm::fatal("failed to build the application configuration: no result");
  return std::move(*job.result);
}

qm::host::DisplayKind display_kind() {
  GdkDisplay* display = gdk_display_get_default();
  if (auto kind = qm::host::display_kind_of(display)) return *kind;
  qm::fatal(std::string("Unsupported display backend ") +
            (display != nullptr ? G_OBJECT_TYPE_NAME(display) : "(none)"));
}

void start_gtk(const char* program_name, const std::string& identifier) {
  GMainContext* context = g_main_context_default();
  const bool acquired = g_main_context_acquire(context);
  g_main_context_push_thread_default(context);

  // The window's X11 class and Wayland app id come from the program's
  // name in GLib, which GTK would otherwise take from the file name it was
  // started as. The identifier is the name of the desktop entry too, so a
  // dock matches the window to its entry however the program was started.
  g_set_prgname(identifier.c_str());
  // The name people read: assistive technology lists the application by
  // it, and notifications carry it. Without it both fall back to the
  // program name, the identifier above.
  g_set_application_name("Quillmere");

  // Only the program name reaches GTK: no option, GTK's own included, is
  // taken from the command line.
  char* gtk_argv_storage[] = {const_cast<char*>(program_name), nullptr};
  char** gtk_argv = gtk_argv_storage;
  int gtk_argc = 1;
  if (!gtk_init_check(&gtk_argc, &gtk_argv))
    qm::fatal("Failed to initialize gtk backend!: Failed to initialize GTK");
  if (!acquired && !g_main_context_acquire(context))
    qm::fatal("Failed to initialize gtk backend!: Failed to acquire default main context");
  qm::host::name_accessible_application();
}

}  // namespace

int main(int argc, char** argv) {
  // Every log line goes to standard error (or the journal), debug lines
  // included, which GLib would otherwise print on standard output.
  g_log_writer_default_set_use_stderr(TRUE);
  // A closed pipe must not end the program; writers see EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  qm::mark_main_thread();

  auto invoke_key = qm::app::make_invoke_key();
  if (!invoke_key) qm::fatal(invoke_key.error().message);
  auto handover = qm::app::handover_script(kHostedAppUrl);
  if (!handover) qm::fatal(handover.error().message);

  const qm::app::AppConfig config = build_config();
#ifdef QM_NO_ANSWER_BOUND_MS
  // A test build: its loopback servers that never answer are given up on
  // sooner than the shipped program would.
  qm::host::LoadRecovery::set_no_answer_bound(std::chrono::milliseconds(QM_NO_ANSWER_BOUND_MS));
#endif
  // The drawing path goes into the environment before GTK, GLib or WebKit
  // start threads that read it.
  const qm::app::RenderPath render_path = qm::host::machine_render_path();
  qm::host::apply_render_path(render_path);
  // So does what web processes are told of the accessibility bus.
  qm::host::settle_accessibility_bus();
  // The sandbox check runs while GTK starts; it is waited for before the
  // first web context would be made.
  qm::host::SandboxCheckRun sandbox_check = qm::host::SandboxCheckRun::start();
  // The hosted host's lookup starts now, while GTK and WebKit start.
  const qm::app::NetworkHints hints = qm::app::network_hints(kHostedAppUrl);
  qm::host::look_up_ahead(hints.dns_host);
  // The key goes only into the invoke script, which every page gets.
  const qm::bridge::RunScripts scripts = qm::bridge::render_run_scripts(config, invoke_key.value());

  // One process per user: a start while the program runs raises its window
  // and ends here. A start opened to automation runs on its own.
  const bool automation =
      qm::app::automation_requested(qm::host::environment_value("KILN_WEBVIEW_AUTOMATION"));
  // Only the program name reaches GTK: arguments change nothing.
  start_gtk(argc > 0 ? argv[0] : "quillmere", config.identifier);
  GtkApplication* gtk_application = qm::host::register_application(config.identifier, !automation);
  qm::host::hand_over_if_running(gtk_application);
  qm::host::lock_website_data(config);
  const qm::host::DisplayKind display = display_kind();
  if (auto watching = qm::host::start_color_scheme_watch(); !watching)
    qm::fatal(watching.error().message);

  auto commands = qm::host::Commands::start(std::move(invoke_key).value());
  if (!commands) qm::fatal("error while running kiln application: " + commands.error().message);

  qm::host::WebviewEnvironment environment(config, scripts, commands.value()->gate(), render_path,
                                           automation, hints);
  qm::host::Application application(config, gtk_application, display, environment);
  // WebKit ends the whole program when its sandbox cannot start, and never
  // starts a page unconfined: without a sandbox no web context is made, and
  // the window says why in place of a page until the user closes it.
  if (std::optional<std::string> cause = sandbox_check.finish()) {
    const qm::app::NoPageNotice notice = qm::app::sandbox_failure_notice(*cause);
    application.open_windows(&notice);
    application.run();
  }
  application.open_windows();
  // The webview runs the hand-over each time its loading page commits, the
  // first time and whenever the program brings the page back, so the
  // loading page is what the hosted application replaces.
  qm::host::Webview* main_webview = application.webview(qm::app::kMainWindowLabel);
  if (main_webview == nullptr) qm::fatal("window main with a webview not found");
  g_debug("hand-over: to %s once the loading page has committed", kHostedAppUrl);
  main_webview->hand_over(std::move(handover).value());
  application.run();
}
