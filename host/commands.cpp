/*
 * Builds the commands as one heap object; a failed module initialisation returns its error before
 * a gate exists, so gate() has one to return after success.
 */
#include "host/commands.h"

namespace qm::host {

Result<std::unique_ptr<Commands>> Commands::start(std::string invoke_key) {
  // std::make_unique cannot reach the private constructor.
  std::unique_ptr<Commands> self(new Commands);
  app::register_builtin_modules(self->modules_);
  bridge::register_channel_module(self->modules_, self->channel_);
  if (auto initialised = self->modules_.initialise_all(); !initialised) return initialised.error();

  app::GateSettings settings;
  settings.invoke_key = std::move(invoke_key);
  self->gate_ = std::make_unique<app::CommandGate>(
      std::move(settings), app::compiled_permission_tables(), self->modules_);
  return self;
}

}  // namespace qm::host
