/*
 * Keeps answer bodies under a number until a page fetches them. A body put in the store waits
 * there until a fetch names its id in a header; the fetch takes it out of the map before
 * answering, so repeating that fetch gets "data not found" unless a new body was put under the id.
 */
#include "bridge/channel.h"

#include "app/http_text.h"
#include "bridge/ipc_request.h"

namespace qm::bridge {

void ChannelStore::put(std::uint32_t id, ChannelBody body) {
  // A second put under the same id replaces a body not yet fetched.
  bodies_.insert_or_assign(id, std::move(body));
}

std::optional<ChannelBody> ChannelStore::take(std::uint32_t id) {
  auto found = bodies_.find(id);
  if (found == bodies_.end()) return std::nullopt;
  ChannelBody body = std::move(found->second);
  bodies_.erase(found);
  return body;
}

void fetch_channel_data(ChannelStore& store, const app::CommandRequest& request,
                        const app::AnswerFn& answer) {
  const std::string* header = app::find_header(request.headers, "Kiln-Channel-Id");
  // A header that does not parse gets the same error as an absent one, and the store stays
  // untouched.
  std::optional<std::uint32_t> id = header ? parse_u32_header(*header) : std::nullopt;
  if (!id) {
    answer(app::Failure{"missing channel id header"});
    return;
  }
  std::optional<ChannelBody> body = store.take(*id);
  if (!body) {
    answer(app::Failure{"data not found"});
    return;
  }
  std::visit([&answer](auto& value) { answer(std::move(value)); }, *body);
}

void register_channel_module(app::ModuleRegistry& registry, ChannelStore& store) {
  registry.add(app::Module{
      .name = std::string(kChannelModuleName),
      .handler =
          [&store](const app::CommandRequest& request, std::string_view command,
                   const app::AnswerFn& answer) {
            if (command == "fetch") {
              fetch_channel_data(store, request, answer);
            } else {
              answer(app::Failure{"Command " + request.cmd + " not found"});
            }
          },
      .initialise = {},
  });
}

}  // namespace qm::bridge
