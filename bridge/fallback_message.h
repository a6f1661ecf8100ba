// The message fallback: a page whose fetch to the command scheme failed posts
// its request as JSON text to the script-message handler "ipc"; the answer
// goes back as a script that runs the page's callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "app/result.h"

namespace qm::bridge {

// NOLINTNEXTLINE(bugprone-exception-escape): only the JSON default can throw (allocation).
struct FallbackMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  app::HeaderList headers;  // options.headers
  std::string invoke_key;
};

// The largest posted text that is parsed at all, 64 MiB: far above anything
// the bridge sends (command arguments of a few megabytes at most), and low
// enough that the few copies a message goes through on its way to the gate
// stay a few hundred megabytes at worst.
inline constexpr std::size_t kMaxFallbackMessageBytes = std::size_t{64} * 1024 * 1024;

// Parses the posted text. The error message names the problem (a missing
// field by its name, say) and its line and column.
Result<FallbackMessage> parse_fallback_message(std::string_view text);

// The request record for the gate; `page_url` is the view's current address.
app::CommandRequest to_command_request(FallbackMessage message, std::string page_url);

// window.__KILN_INTERNALS__.runCallback(<id>, <json_text>)
std::string callback_script(std::uint32_t id, std::string_view json_text);

// The script that delivers `answer` to the request's callback (success) or
// error (failure) identifier.
std::string answer_script(const app::CommandRequest& request, const app::CommandAnswer& answer);

// console.error(<message as a JSON string>)
std::string console_error_script(std::string_view message);

}  // namespace qm::bridge
