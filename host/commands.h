// The commands pages may send and the gate in front of them: the built-in
// modules and the channel module, behind the permission gate that holds the
// run's invoke key.
#pragma once

#include <memory>
#include <string>

#include "app/modules.h"
#include "app/permissions.h"
#include "app/result.h"
#include "bridge/channel.h"

namespace qm::host {

class Commands {
 public:
  // Registers the modules in their fixed order, initialises them in that
  // order and builds the gate over the compiled-in permission tables.
  static Result<std::unique_ptr<Commands>> start(std::string invoke_key);

  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  const app::CommandGate& gate() const { return *gate_; }

 private:
  Commands() = default;

  app::ModuleRegistry modules_;
  bridge::ChannelStore channel_;
  std::unique_ptr<app::CommandGate> gate_;
};

}  // namespace qm::host
