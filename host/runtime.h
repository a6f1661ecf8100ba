// The bridge side of the run: the built-in modules with the channel module,
// the permission gate and the command transport, wired into the webview
// environment.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/modules.h"
#include "app/permissions.h"
#include "app/result.h"
#include "bridge/channel.h"

namespace qm::host {

struct WebviewEnvironment;

// Kept for the whole run. APPIMAGE and APPDIR would only serve the path
// module's resource-directory lookup, which no page may call.
struct RunEnvironment {
  std::optional<std::string> appimage;
  std::optional<std::string> appdir;
  std::vector<std::string> arguments;
};

class Runtime {
 public:
  Runtime(const app::AppConfig& config, std::string invoke_key, WebviewEnvironment& environment);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Registers the built-in modules in their fixed order, keeps the run
  // environment, registers the channel module, initialises every module in
  // registration order and connects the command transport to the gate.
  Result<void> register_modules(int argc, char** argv);

  const RunEnvironment& run_environment() const { return run_environment_; }
  const app::CommandGate& gate() const { return *gate_; }

 private:
  const app::AppConfig& config_;
  std::string invoke_key_;
  WebviewEnvironment& environment_;
  app::ModuleRegistry modules_;
  bridge::ChannelStore channel_;
  RunEnvironment run_environment_;
  std::unique_ptr<app::CommandGate> gate_;
};

}  // namespace qm::host
