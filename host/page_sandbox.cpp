#include "host/page_sandbox.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/glib_ptr.h"
#include "host/environment.h"
#include "host/session_bus.h"

namespace qm::host {
namespace {

constexpr const char* kA11yBusName = "org.a11y.Bus";
constexpr const char* kBusName = "org.freedesktop.DBus";
// The bus answers these at once; the bound is for a bus that hangs.
constexpr int kBusTimeoutMs = 1000;

// Set once, before any other thread runs: the variable in the environment
// is the program's own, not the user's.
bool hid_accessibility_bus = false;

// Whether org.a11y.Bus has an owner on the bus now.
bool a11y_bus_owned(DBusConnection* connection) {
  MessagePtr call(
      dbus_message_new_method_call(kBusName, "/org/freedesktop/DBus", kBusName, "NameHasOwner"));
  if (!call) return false;
  const char* name = kA11yBusName;
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
    return false;
  ErrorGuard error;
  MessagePtr reply(dbus_connection_send_with_reply_and_block(connection, call.get(), kBusTimeoutMs,
                                                             error.get()));
  if (!reply) return false;
  dbus_bool_t answer = FALSE;
  if (!dbus_message_get_args(reply.get(), error.get(), DBUS_TYPE_BOOLEAN, &answer,
                             DBUS_TYPE_INVALID))
    return false;
  return answer != FALSE;
}

// Whether the bus can start org.a11y.Bus on demand (at-spi's bus launcher
// is activated this way on most desktops), without starting it.
bool bus_can_start_a11y(DBusConnection* connection) {
  MessagePtr call(dbus_message_new_method_call(kBusName, "/org/freedesktop/DBus", kBusName,
                                               "ListActivatableNames"));
  if (!call) return false;
  ErrorGuard error;
  MessagePtr reply(dbus_connection_send_with_reply_and_block(connection, call.get(), kBusTimeoutMs,
                                                             error.get()));
  if (!reply) return false;
  char** names = nullptr;
  int count = 0;
  if (!dbus_message_get_args(reply.get(), error.get(), DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names,
                             &count, DBUS_TYPE_INVALID))
    return false;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = std::strcmp(names[i], kA11yBusName) == 0;
  dbus_free_string_array(names);
  return found;
}

bool session_bus_has_a11y() {
  ConnectionPtr connection = open_session_bus();
  if (!connection) return false;
  return a11y_bus_owned(connection.get()) || bus_can_start_a11y(connection.get());
}

// Reads what is in `fd` now, up to `limit` bytes in all, without blocking.
std::string read_available(int fd, std::size_t limit) {
  std::string text;
  char buffer[1024];
  while (text.size() < limit) {
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return text;
}

}  // namespace

SandboxCheckRun SandboxCheckRun::start() {
  SandboxCheckRun run;
  if (app::sandbox_disabled_by_user(environment_value(app::kDisableSandboxVariable))) {
    run.disabled_ = true;
    return run;
  }
  run.check_.proxy_found = g_file_test(app::kDbusProxyPath, G_FILE_TEST_IS_EXECUTABLE) != FALSE;
  const std::vector<std::string> command = app::sandbox_check_command();
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  GErrorPtr error;
  GPid pid = 0;
  int error_fd = -1;
  // Not reaped by GLib: finish() waits for it itself, with a bound.
  const GSpawnFlags flags = static_cast<GSpawnFlags>(
      G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid,
                                nullptr, nullptr, &error_fd, out(error))) {
    run.check_.spawn_error = error ? error->message : "bubblewrap could not be started";
    return run;
  }
  run.pid_ = pid;
  run.error_fd_ = error_fd;
  return run;
}

SandboxCheckRun::SandboxCheckRun(SandboxCheckRun&& other) noexcept
    : pid_(other.pid_),
      error_fd_(other.error_fd_),
      disabled_(other.disabled_),
      check_(std::move(other.check_)) {
  other.pid_ = -1;
  other.error_fd_ = -1;
}

SandboxCheckRun::~SandboxCheckRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (error_fd_ >= 0) close(error_fd_);
}

std::optional<std::string> SandboxCheckRun::finish() {
  if (disabled_) {
    // The user asked for it by name; said once, not as a warning, so that
    // G_DEBUG=fatal-warnings still runs with it.
    g_message("page sandbox: off, %s is set: pages run unconfined and can read your files",
              app::kDisableSandboxVariable);
    return std::nullopt;
  }
  if (pid_ > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(app::kSandboxCheckTimeoutMs);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended == pid_) {
      if (WIFEXITED(status)) check_.exit_status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) check_.signal = WTERMSIG(status);
    } else {
      check_.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    // Everything it wrote is in the pipe now that it has ended.
    fcntl(error_fd_, F_SETFL, fcntl(error_fd_, F_GETFL) | O_NONBLOCK);
    check_.error_output = read_available(error_fd_, app::kCheckOutputBytes);
    close(error_fd_);
    error_fd_ = -1;
  }
  std::optional<std::string> cause = app::sandbox_failure_cause(check_);
  if (cause) {
    g_warning("page sandbox: cannot start bubblewrap, so no page is shown: %s", cause->c_str());
  } else {
    g_debug("page sandbox: bubblewrap starts, every web process is confined");
  }
  return cause;
}

void settle_accessibility_bus() {
  if (!app::hide_missing_accessibility_bus(environment_value(app::kWebKitA11yBusVariable),
                                           environment_value(app::kAtSpiBusVariable),
                                           session_bus_has_a11y))
    return;
  g_setenv(app::kWebKitA11yBusVariable, "", TRUE);
  hid_accessibility_bus = true;
  g_debug("accessibility: no accessibility bus on the session bus, web processes get none");
}

void keep_accessibility_bus_setting_from(GAppLaunchContext* context) {
  if (hid_accessibility_bus) g_app_launch_context_unsetenv(context, app::kWebKitA11yBusVariable);
}

}  // namespace qm::host
