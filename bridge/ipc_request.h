// Reading a command request that arrives as a POST on the command scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/command.h"
#include "app/result.h"
#include "app/scheme_answer.h"

namespace qm::bridge {

// A POST to ipc://localhost/<command> as read from the webview: everything
// but its body, which the host never reads (host/ipc_scheme.cpp says why).
struct IpcPost {
  std::string path;  // the URI's path, still percent-encoded
  app::HeaderList headers;
};

// Decimal digits with an optional leading "+", fitting in 32 bits.
std::optional<std::uint32_t> parse_u32_header(std::string_view text);

// "type/subtype" in lower case when `value` is a MIME type (parameters after
// ";" are checked for form and then dropped), or nothing.
std::optional<std::string> parse_mime_essence(std::string_view value);

// The command name of a request path: without its first character,
// percent-decoded, invalid UTF-8 replaced by U+FFFD.
std::string command_from_path(std::string_view path);

// Parses the request in a fixed order (command, content type, invoke key,
// Origin, callback, error, whether the content type is one the transport
// takes) and stops at the first failure, whose text is the error's message.
// The record's page address is the Origin. Its payload is the empty one of
// the content type ({} for JSON, no bytes for application/octet-stream):
// the body is not read, as no command the gate lets through takes its
// payload from it.
Result<app::CommandRequest> parse_ipc_post(const IpcPost& post);

}  // namespace qm::bridge
