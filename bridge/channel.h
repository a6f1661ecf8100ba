// The channel module `__KILN_CHANNEL__`: a run-wide store of answer bodies
// that a page picks up with the fetch command.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "app/command.h"
#include "app/modules.h"

namespace qm::bridge {

inline constexpr std::string_view kChannelModuleName = "__KILN_CHANNEL__";

using ChannelBody = std::variant<app::SuccessJson, app::SuccessRaw>;

// Used on the main thread only.
class ChannelStore {
 public:
  void put(std::uint32_t id, ChannelBody body);
  // Removes and returns the entry.
  std::optional<ChannelBody> take(std::uint32_t id);

 private:
  std::map<std::uint32_t, ChannelBody> bodies_;
};

// The fetch command: reads "Kiln-Channel-Id" and answers with the stored
// body, "missing channel id header" or "data not found".
void fetch_channel_data(ChannelStore& store, const app::CommandRequest& request,
                        const app::AnswerFn& answer);

// Registers the channel module, whose one command is fetch. `store` must
// outlive the registry.
void register_channel_module(app::ModuleRegistry& registry, ChannelStore& store);

}  // namespace qm::bridge
