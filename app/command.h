// Command requests as the host receives them from a page, their answers, and
// the split of a command name into module and command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/scheme_answer.h"

namespace qm::app {

// The call's arguments: a JSON value, or raw bytes sent as
// application/octet-stream.
using CommandBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// One command request, whichever transport carried it.
struct CommandRequest {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string url;  // address of the page that sent it
  CommandBody body = nlohmann::json::object();
  HeaderList headers;
  std::string invoke_key;
};

// The answer to a command: JSON text or raw bytes on success, or a failure
// value (the refusal texts are JSON strings).
struct SuccessJson {
  std::string json_text;
};
struct SuccessRaw {
  std::vector<std::uint8_t> bytes;
};
struct Failure {
  nlohmann::json value;
};
using CommandAnswer = std::variant<SuccessJson, SuccessRaw, Failure>;

// Receives the one answer of a call. It may be called after the handler that
// received it has returned.
using AnswerFn = std::function<void(CommandAnswer)>;

inline constexpr std::string_view kPluginPrefix = "plugin:";

// A command name split into its parts. An application command is any name
// without the "plugin:" prefix; for it `module` and `command` are empty.
struct CommandName {
  bool is_module = false;
  std::string module;
  std::string command;
  bool operator==(const CommandName&) const = default;
};

// "plugin:" + module + "|" + command: the module is the text before the first
// "|", the command the text between the first and the second "|" (empty when
// there is none).
CommandName split_command_name(std::string_view name);

}  // namespace qm::app
