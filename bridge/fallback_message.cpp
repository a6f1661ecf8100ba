/*
 * Turns a posted JSON text into a request record, and a command's answer into a script for the
 * page. On the way in, the text is checked for size, parsed, and read field by field into a
 * FallbackMessage, stopping at the first problem; the message is then moved into a CommandRequest.
 * On the way out, the answer's kind picks the callback or the error identifier, and the value is
 * serialised again before it goes into the script.
 */
#include "bridge/fallback_message.h"

#include <type_traits>

#include "app/http_text.h"
#include "bridge/json_text.h"

namespace qm::bridge {

namespace {

// Invalid UTF-8 in a string comes out as U+FFFD instead of making the library throw.
std::string dump(const nlohmann::json& value) {
  // ASCII-only output is safe inside a script whatever the page sent.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// "at line L column C" for the end of `text`: where a reader notices that a
// field is missing or has the wrong type.
std::string end_position(std::string_view text) {
  const app::TextPosition at = app::text_position(text, text.size());
  return " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// The number's written form counts: 7 passes, but -1 and 7.0 are refused, because the parser
// stores them as signed and floating-point values. The range is checked at 64 bits, since the cast
// alone would turn 4294967296 into 0.
std::optional<std::uint32_t> as_u32(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  auto number = value.get<std::uint64_t>();
  if (number > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

}  // namespace

Result<FallbackMessage> parse_fallback_message(std::string_view text) {
  if (text.size() > kMaxFallbackMessageBytes) {
    // The shift turns bytes into MiB for the message: 67108864 >> 20 is 64.
    return Error{"message of " + std::to_string(text.size()) + " bytes is larger than " +
                 std::to_string(kMaxFallbackMessageBytes >> 20) + " MiB"};
  }
  Result<nlohmann::json> parsed = parse_json(text);
  if (!parsed) return parsed.error();
  nlohmann::json& root = parsed.value();
  // Worked out once for the shape errors below: the parsed tree keeps no positions, so they all
  // point at the end of the text.
  const std::string at = end_position(text);
  if (!root.is_object()) return Error{"invalid type: expected a message object" + at};

  auto missing = [&](std::string_view field) {
    return Error{"missing field `" + std::string(field) + "`" + at};
  };
  auto invalid = [&](std::string_view field, std::string_view expected) {
    return Error{"invalid type for field `" + std::string(field) + "`: expected " +
                 std::string(expected) + at};
  };

  FallbackMessage message;
  auto cmd = root.find("cmd");
  if (cmd == root.end()) return missing("cmd");
  if (!cmd->is_string()) return invalid("cmd", "a string");
  message.cmd = cmd->get<std::string>();

  // The order decides the message: when both fields are missing, the error names callback.
  for (auto [field, target] :
       {std::pair{"callback", &message.callback}, std::pair{"error", &message.error}}) {
    auto value = root.find(field);
    if (value == root.end()) return missing(field);
    std::optional<std::uint32_t> number = as_u32(*value);
    if (!number) return invalid(field, "an unsigned 32-bit number");
    *target = *number;
  }

  // Being absent is the error here; a payload of null is accepted and passed on as null.
  auto payload = root.find("payload");
  if (payload == root.end()) return missing("payload");
  // Moved, not copied: the page chose its shape.
  message.payload = std::move(*payload);

  // Both options and options.headers may be absent or null, which leaves message.headers empty.
  if (auto options = root.find("options"); options != root.end() && !options->is_null()) {
    if (!options->is_object()) return invalid("options", "an object");
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) return invalid("options.headers", "a map of strings");
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) return invalid("options.headers", "a map of strings");
        message.headers.emplace_back(name, value.get<std::string>());
      }
    }
    // The invoke script says here whether the command scheme failed. Nothing
    // depends on it, but a page that sends something other than a boolean
    // gets the same refusal as for any other field of the wrong type.
    if (auto blocked = options->find("customProtocolIpcBlocked");
        blocked != options->end() && !blocked->is_null() && !blocked->is_boolean()) {
      return invalid("options.customProtocolIpcBlocked", "a boolean");
    }
  }

  auto key = root.find("__KILN_INVOKE_KEY__");
  if (key == root.end()) return missing("__KILN_INVOKE_KEY__");
  if (!key->is_string()) return invalid("__KILN_INVOKE_KEY__", "a string");
  message.invoke_key = key->get<std::string>();
  return message;
}

app::CommandRequest to_command_request(FallbackMessage message, std::string page_url) {
  app::CommandRequest request;
  request.cmd = std::move(message.cmd);
  request.callback = message.callback;
  request.error = message.error;
  request.url = std::move(page_url);
  request.body = std::move(message.payload);
  request.headers = std::move(message.headers);
  request.invoke_key = std::move(message.invoke_key);
  return request;
}

// The text goes into the script as it stands, so it must already be valid JSON; answer_script
// passes it the output of dump.
std::string callback_script(std::uint32_t id, std::string_view json_text) {
  return "window.__KILN_INTERNALS__.runCallback(" + std::to_string(id) + ", " +
         std::string(json_text) + ")";
}

std::string answer_script(const app::CommandRequest& request, const app::CommandAnswer& answer) {
  return std::visit(
      [&request](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, app::SuccessJson>) {
          // Re-serialised so that only well-formed JSON ever reaches the page.
          nlohmann::json parsed = nlohmann::json::parse(value.json_text, nullptr, false);
          // Text that does not parse is sent as null, so a request with callback 7 still gets
          // runCallback(7, null) and is not left waiting.
          return callback_script(request.callback,
                                 dump(parsed.is_discarded() ? nlohmann::json() : parsed));
        } else if constexpr (std::is_same_v<T, app::SuccessRaw>) {
          // A script has no raw body to carry bytes in, so they are written as a JSON value.
          return callback_script(request.callback, dump(nlohmann::json(value.bytes)));
        } else {
          return callback_script(request.error, dump(value.value));
        }
      },
      answer);
}

// Encoding the message as a JSON string supplies the quotes and escapes, so a quote or line break
// in it cannot end the string literal early.
std::string console_error_script(std::string_view message) {
  return "console.error(" + dump(nlohmann::json(std::string(message))) + ")";
}

}  // namespace qm::bridge
