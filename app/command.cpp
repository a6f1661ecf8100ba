/*
 * Cuts a command name at its prefix and bars: "plugin:fs|read|x" gives module "fs" and command
 * "read".
 */
#include "app/command.h"

namespace qm::app {

CommandName split_command_name(std::string_view name) {
  if (!name.starts_with(kPluginPrefix)) return CommandName{};
  std::string_view rest = name.substr(kPluginPrefix.size());
  CommandName split;
  split.is_module = true;
  std::size_t bar = rest.find('|');
  // Without a bar, the npos length makes the whole rest the module.
  split.module = std::string(rest.substr(0, bar));
  if (bar != std::string_view::npos) {
    std::string_view after = rest.substr(bar + 1);
    split.command = std::string(after.substr(0, after.find('|')));
  }
  return split;
}

}  // namespace qm::app
