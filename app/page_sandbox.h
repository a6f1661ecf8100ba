// The page sandbox: every web process runs inside WebKit's bubblewrap
// sandbox. These are the decisions around it: whether the user turned it
// off by name, how start-up checks that bubblewrap can start at all, what
// the window says when it cannot, and whether web processes are told of an
// accessibility bus.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// WebKit's own switch: set to anything but "0" (the empty value included),
// WebKit starts web processes unconfined. Only the user sets it, by name.
inline constexpr const char* kDisableSandboxVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// The programs WebKitGTK runs its sandbox with. Their paths are compiled
// into WebKitGTK (Debian's build looks for exactly these), so the check
// looks at the same files WebKit will start.
inline constexpr const char* kBubblewrapPath = "/usr/bin/bwrap";
inline constexpr const char* kDbusProxyPath = "/usr/bin/xdg-dbus-proxy";

// The check gives bubblewrap this long to start a sandbox and end.
inline constexpr int kSandboxCheckTimeoutMs = 5000;

// Whether the user turned the sandbox off (`value`: the variable's value,
// nothing when unset), as WebKit reads it.
bool sandbox_disabled_by_user(std::optional<std::string_view> value);

// The command that checks, before any web context exists, that bubblewrap
// can make the namespaces a web process's sandbox is made of (user, PID,
// network, IPC, UTS, a private /proc) and run a program inside them.
// WebKitGTK does not report a sandbox that fails to start: it ends the
// whole program, so the check has to come first.
std::vector<std::string> sandbox_check_command();

// What the check saw.
struct SandboxCheck {
  bool proxy_found = true;                 // kDbusProxyPath is an executable
  std::optional<std::string> spawn_error;  // bubblewrap could not be started at all
  bool timed_out = false;                  // it did not end within the bound
  std::optional<int> exit_status;          // its exit status, when it exited
  std::optional<int> signal;               // the signal that ended it, when one did
  std::string error_output;                // its standard error, at most kCheckOutputBytes
};
inline constexpr std::size_t kCheckOutputBytes = 4096;

// Why the sandbox cannot start, in bubblewrap's own words where it said
// any (its first line of standard error, bounded and printable), or
// nothing when the check passed.
std::optional<std::string> sandbox_failure_cause(const SandboxCheck& check);

// What the window shows in place of its page when the sandbox cannot start:
// no page can be shown without a web process, so it is native text.
struct NoPageNotice {
  std::string title;
  std::string body;
};
NoPageNotice sandbox_failure_notice(const std::string& cause);

// What the window shows where a page closed its own view (window.close()).
NoPageNotice page_closed_notice();

// Whether web processes must be told that there is no accessibility bus.
// Confined, a web process is given the address of WebKit's proxy of the
// accessibility bus whether or not one exists, and when none does, it
// warns at every start that it cannot connect (and ends at once under
// G_DEBUG=fatal-warnings). `webkit_bus_variable` and `at_spi_variable` are
// WEBKIT_A11Y_BUS_ADDRESS and AT_SPI_BUS_ADDRESS (nothing when unset);
// `session_bus_has_a11y` is asked only when those leave it open: whether
// org.a11y.Bus has an owner on the session bus or can be started there.
// (An accessibility bus named only on the X root window, with none on the
// session bus, is not looked for: at-spi's launcher registers on both.)
bool hide_missing_accessibility_bus(std::optional<std::string_view> webkit_bus_variable,
                                    std::optional<std::string_view> at_spi_variable,
                                    const std::function<bool()>& session_bus_has_a11y);
inline constexpr const char* kWebKitA11yBusVariable = "WEBKIT_A11Y_BUS_ADDRESS";
inline constexpr const char* kAtSpiBusVariable = "AT_SPI_BUS_ADDRESS";

}  // namespace qm::app
