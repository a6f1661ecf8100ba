/*
 * Sets up the command path in a fixed order: modules are registered and initialised, the gate is
 * built over them, and the transport is connected last.
 */
#include "host/runtime.h"

#include <cstdlib>

#include "host/ipc_scheme.h"
#include "host/webview_environment.h"

namespace qm::host {
namespace {

// An unset variable gives nullopt, but one set to nothing gives an empty string.
std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

Runtime::Runtime(const app::AppConfig& config, std::string invoke_key,
                 WebviewEnvironment& environment)
    : config_(config), invoke_key_(std::move(invoke_key)), environment_(environment) {}

Runtime::~Runtime() = default;

Result<void> Runtime::register_modules(int argc, char** argv) {
  app::register_builtin_modules(modules_);

  run_environment_.appimage = environment_value("APPIMAGE");
  run_environment_.appdir = environment_value("APPDIR");
  for (int i = 0; i < argc; ++i) run_environment_.arguments.emplace_back(argv[i]);

  bridge::register_channel_module(modules_, channel_);
  // A failure returns before the gate exists, so gate() must not be called after it: gate_ is
  // still null.
  if (auto initialised = modules_.initialise_all(); !initialised) return initialised;

  app::GateSettings settings;
  settings.invoke_key = invoke_key_;
  gate_ = std::make_unique<app::CommandGate>(std::move(settings), app::compiled_permission_tables(),
                                             modules_);
  install_command_transport(environment_, *gate_);
  return {};
}

}  // namespace qm::host
