// Start-up's side of the page sandbox (app/page_sandbox.h): the check that
// bubblewrap can start before any web context exists, and what web
// processes are told of the accessibility bus.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "app/page_sandbox.h"

namespace qm::host {

// The bubblewrap check, started early and waited for just before the first
// web context would be made, so that its few milliseconds overlap GTK's
// start instead of adding to it.
class SandboxCheckRun {
 public:
  // Starts the check, or does nothing when the user turned the sandbox off
  // (then finish() reports no failure and a message says pages run
  // unconfined).
  static SandboxCheckRun start();
  SandboxCheckRun(SandboxCheckRun&& other) noexcept;
  SandboxCheckRun& operator=(SandboxCheckRun&&) = delete;
  SandboxCheckRun(const SandboxCheckRun&) = delete;
  ~SandboxCheckRun();

  // Waits for the check (at most app::kSandboxCheckTimeoutMs) and returns
  // why the sandbox cannot start, or nothing when it can. A failure is
  // also one warning line. Call once.
  std::optional<std::string> finish();

 private:
  SandboxCheckRun() = default;

  pid_t pid_ = -1;
  int error_fd_ = -1;  // the read end of the check's standard error
  bool disabled_ = false;
  app::SandboxCheck check_;
};

// Tells web processes that there is no accessibility bus when the session
// bus has none to offer (app::hide_missing_accessibility_bus). Changes the
// environment, so it must run before any other thread does.
void settle_accessibility_bus();

// Takes the variable settle_accessibility_bus set out of `context`, so that
// a program launched for the user (a browser made with WebKit, say) finds
// the accessibility bus itself. A variable the user set stays.
void keep_accessibility_bus_setting_from(GAppLaunchContext* context);

}  // namespace qm::host
