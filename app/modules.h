// The host's command modules, in registration order. Each has a name, an
// optional page script (placed into every page, see bridge/scripts.h) and a
// handler for the commands the permission gate lets through to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/result.h"

namespace qm::app {

// Runs the module's `command` for `request` and answers through `answer`.
using ModuleHandler =
    std::function<void(const CommandRequest& request, std::string_view command, AnswerFn answer)>;

struct Module {
  std::string name;
  ModuleHandler handler;
  // Called once by initialise_all; empty means nothing to set up.
  std::function<Result<void>()> initialise;
};

// The built-in modules, in the order they are registered.
inline constexpr std::string_view kBuiltinModuleNames[] = {"path", "event",     "window", "webview",
                                                           "app",  "resources", "image",  "menu"};

class ModuleRegistry {
 public:
  void add(Module module);
  // The module of that name, or null.
  const Module* find(std::string_view name) const;
  const std::vector<Module>& modules() const { return modules_; }
  // Initialises every module in registration order; stops at the first
  // failure and returns it, naming the module.
  Result<void> initialise_all();

 private:
  std::vector<Module> modules_;
};

// Registers the eight built-in modules. None of their commands is
// implemented: their handlers answer "Command {} not found".
void register_builtin_modules(ModuleRegistry& registry);

}  // namespace qm::app
