/*
 * Keeps the command modules in the order they were added, for lookup by name, one-time set-up and
 * registration of the built-in ones.
 */
#include "app/modules.h"

#include <utility>

namespace qm::app {

void ModuleRegistry::add(Module module) {
  modules_.push_back(std::move(module));
}

// The first module added under a name wins. The pointer leads into the vector, so a later add may
// invalidate it.
const Module* ModuleRegistry::find(std::string_view name) const {
  for (const Module& module : modules_) {
    if (module.name == name) return &module;
  }
  return nullptr;
}

Result<void> ModuleRegistry::initialise_all() {
  for (Module& module : modules_) {
    // Calling an empty std::function would throw.
    if (!module.initialise) continue;
    Result<void> done = module.initialise();
    if (!done)
      return Error{"failed to initialise module " + module.name + ": " + done.error().message};
  }
  return {};
}

void register_builtin_modules(ModuleRegistry& registry) {
  for (std::string_view name : kBuiltinModuleNames) {
    registry.add(Module{
        .name = std::string(name),
        .handler =
            [](const CommandRequest& request, std::string_view, const AnswerFn& answer) {
              answer(Failure{"Command " + request.cmd + " not found"});
            },
        .initialise = {},
    });
  }
}

}  // namespace qm::app
