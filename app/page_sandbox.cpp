#include "app/page_sandbox.h"

#include "app/download_notice.h"
#include "app/render_path.h"

namespace qm::app {
namespace {

// Bubblewrap's complaint is one line; a cause longer than this is not
// something a person reads in a window.
constexpr std::size_t kCauseMaxChars = 300;

// The first line of `text` that holds more than white space.
std::string_view first_line(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) return line;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

bool sandbox_disabled_by_user(std::optional<std::string_view> value) {
  return webkit_switch_on(value);
}

std::vector<std::string> sandbox_check_command() {
  // The namespaces WebKit confines a web process in, with the host's files
  // seen read-only: enough to fail where user namespaces are refused (by
  // the kernel, a security module or a container) or bubblewrap is broken,
  // and it changes nothing on the host.
  return {kBubblewrapPath,
          "--unshare-all",
          "--die-with-parent",
          "--ro-bind",
          "/",
          "/",
          "--proc",
          "/proc",
          "--dev",
          "/dev",
          "--",
          "true"};
}

std::optional<std::string> sandbox_failure_cause(const SandboxCheck& check) {
  if (check.spawn_error) return notice_text(*check.spawn_error, kCauseMaxChars);
  if (check.timed_out)
    return "bubblewrap did not finish within " + std::to_string(kSandboxCheckTimeoutMs / 1000) +
           " s";
  const bool exited_cleanly = check.exit_status && *check.exit_status == 0;
  if (!exited_cleanly) {
    const std::string_view said = first_line(check.error_output);
    if (!said.empty()) return notice_text(said, kCauseMaxChars);
    if (check.signal) return "bubblewrap was ended by signal " + std::to_string(*check.signal);
    return "bubblewrap ended with status " + std::to_string(check.exit_status.value_or(-1));
  }
  if (!check.proxy_found)
    return std::string(kDbusProxyPath) + " is missing (the xdg-dbus-proxy package)";
  return std::nullopt;
}

NoPageNotice sandbox_failure_notice(const std::string& cause) {
  NoPageNotice notice;
  notice.title = "Quillmere cannot start its page sandbox";
  notice.body =
      "Quillmere shows every page inside a sandbox that keeps the page away from your files. "
      "The sandbox could not be started on this computer, so no page is shown.\n\n"
      "The cause, as reported: " +
      cause +
      "\n\n"
      "Any of these fixes it:\n"
      "\u2022 Install the bubblewrap and xdg-dbus-proxy packages.\n"
      "\u2022 Allow unprivileged user namespaces (on Debian and Ubuntu the kernel setting "
      "kernel.unprivileged_userns_clone=1, on Ubuntu 24.04 and later an AppArmor profile "
      "for bwrap), or run Quillmere outside a container that refuses them.\n"
      "\u2022 At your own risk, start Quillmere with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 "
      "in its environment: pages then run without the sandbox, and a page that breaks "
      "the web engine can read your files.";
  return notice;
}

NoPageNotice page_closed_notice() {
  NoPageNotice notice;
  notice.title = "The page closed itself";
  notice.body =
      "The page shown in this window closed it. Open it again to go back to Quillmere, "
      "or press F5.";
  return notice;
}

bool hide_missing_accessibility_bus(std::optional<std::string_view> webkit_bus_variable,
                                    std::optional<std::string_view> at_spi_variable,
                                    const std::function<bool()>& session_bus_has_a11y) {
  // The user's own address for web processes stands, whatever it is.
  if (webkit_bus_variable) return false;
  if (at_spi_variable && !at_spi_variable->empty()) return false;
  return !session_bus_has_a11y();
}

}  // namespace qm::app
