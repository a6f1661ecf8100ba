// The page sandbox's decisions: the user's switch, what the check's outcome
// means, the window's words, and whether web processes are told there is no
// accessibility bus.
#include "app/page_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qm::app {
namespace {

TEST(PageSandboxTest, TheUserTurnsItOffAsWebKitReadsTheSwitch) {
  struct Row {
    const char* name;
    std::optional<std::string_view> value;
    bool disabled;
  };
  const Row rows[] = {
      {"unset", std::nullopt, false},   {"0 keeps it on", "0", false},  {"1", "1", true},
      {"empty counts as on", "", true}, {"any other word", "no", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sandbox_disabled_by_user(row.value), row.disabled);
  }
}

TEST(PageSandboxTest, TheCheckRunsBubblewrapWithTheNamespacesOfAWebProcess) {
  const std::vector<std::string> command = sandbox_check_command();
  ASSERT_FALSE(command.empty());
  EXPECT_EQ(command.front(), kBubblewrapPath);
  // The user namespace among them: it is what kernels and containers refuse.
  EXPECT_NE(std::find(command.begin(), command.end(), "--unshare-all"), command.end());
  // A program that changes nothing runs inside, after the end of options.
  const auto end_of_options = std::find(command.begin(), command.end(), "--");
  ASSERT_NE(end_of_options, command.end());
  EXPECT_EQ(std::vector<std::string>(end_of_options + 1, command.end()),
            std::vector<std::string>{"true"});
}

// The check's outcomes, one way each.
SandboxCheck exited(int status, std::string error_output = {}) {
  SandboxCheck check;
  check.exit_status = status;
  check.error_output = std::move(error_output);
  return check;
}
SandboxCheck without_proxy() {
  SandboxCheck check = exited(0);
  check.proxy_found = false;
  return check;
}
SandboxCheck not_started(std::string error) {
  SandboxCheck check;
  check.spawn_error = std::move(error);
  return check;
}
SandboxCheck signalled(int signal) {
  SandboxCheck check;
  check.signal = signal;
  return check;
}
SandboxCheck hung() {
  SandboxCheck check;
  check.timed_out = true;
  return check;
}

TEST(PageSandboxTest, FailureCauseInBubblewrapsWordsOrTheCheckOwn) {
  struct Row {
    const char* name;
    SandboxCheck check;
    std::optional<std::string> cause;
  };
  const std::string missing =
      "Failed to execute child process \xe2\x80\x9c/usr/bin/bwrap\xe2\x80\x9d (No such file or "
      "directory)";
  const Row rows[] = {
      {"passed", exited(0), std::nullopt},
      {"passed, but the proxy is missing", without_proxy(),
       "/usr/bin/xdg-dbus-proxy is missing (the xdg-dbus-proxy package)"},
      {"bubblewrap missing", not_started(missing), missing},
      {"user namespaces refused, first line said",
       exited(1, "\n  \nbwrap: setting up uid map: Permission denied\nsecond line\n"),
       "bwrap: setting up uid map: Permission denied"},
      {"exit 0 with noise on standard error still passes", exited(0, "bwrap: a note\n"),
       std::nullopt},
      {"failed silently", exited(1), "bubblewrap ended with status 1"},
      {"ended by a signal", signalled(9), "bubblewrap was ended by signal 9"},
      {"hung", hung(), "bubblewrap did not finish within 5 s"},
      // What bubblewrap says is shown in a window and written to the log:
      // one printable line, bounded.
      {"control characters and invalid UTF-8", exited(1, "bwrap:\tbad\x1b[31m \xff name"),
       "bwrap: bad [31m \xef\xbf\xbd name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sandbox_failure_cause(row.check), row.cause);
  }

  const std::optional<std::string> cut =
      sandbox_failure_cause(exited(1, "bwrap: " + std::string(5000, 'x')));
  ASSERT_TRUE(cut.has_value());
  EXPECT_LE(cut->size(), 310U);
  EXPECT_EQ(cut->substr(cut->size() - 3), "\xe2\x80\xa6");
}

TEST(PageSandboxTest, TheNoticeNamesTheCauseAndEveryFix) {
  const NoPageNotice notice =
      sandbox_failure_notice("bwrap: setting up uid map: Permission denied");
  EXPECT_EQ(notice.title, "Quillmere cannot start its page sandbox");
  for (const char* part :
       {"bwrap: setting up uid map: Permission denied", "bubblewrap", "xdg-dbus-proxy",
        "user namespaces", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1", "own risk"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(notice.body.find(part), std::string::npos);
  }
}

TEST(PageSandboxTest, WebProcessesAreToldOfNoAccessibilityBusOnlyWhenThereIsNone) {
  struct Row {
    const char* name;
    std::optional<std::string_view> webkit_variable;
    std::optional<std::string_view> at_spi_variable;
    bool session_bus_has_a11y;
    bool hide;
    bool bus_asked;
  };
  const Row rows[] = {
      {"nothing set, no bus", std::nullopt, std::nullopt, false, true, true},
      {"nothing set, the bus is there", std::nullopt, std::nullopt, true, false, true},
      {"the user's address for web processes", "unix:path=/run/a11y", std::nullopt, false, false,
       false},
      {"the user's empty address for web processes", "", std::nullopt, false, false, false},
      {"at-spi's address in the environment", std::nullopt, "unix:path=/run/a11y", false, false,
       false},
      {"an empty at-spi address", std::nullopt, "", false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool asked = false;
    EXPECT_EQ(hide_missing_accessibility_bus(row.webkit_variable, row.at_spi_variable,
                                             [&] {
                                               asked = true;
                                               return row.session_bus_has_a11y;
                                             }),
              row.hide);
    EXPECT_EQ(asked, row.bus_asked);
  }
}

}  // namespace
}  // namespace qm::app
