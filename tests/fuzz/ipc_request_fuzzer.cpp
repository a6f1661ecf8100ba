// Feeds arbitrary requests to the command scheme's POST parser and, when one
// parses, through the gate with the compiled-in tables.
//
// Input: the path on the first line, then "Name: value" header lines up to
// an empty line; anything after it stands for a body, which the command
// scheme never reads, and is ignored.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/modules.h"
#include "app/permissions.h"
#include "bridge/channel.h"
#include "bridge/ipc_answer.h"
#include "bridge/ipc_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  qm::bridge::IpcPost post;
  std::size_t end = input.find('\n');
  post.path = std::string(input.substr(0, end));
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  while (!input.empty()) {
    end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty()) break;
    std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) {
      post.headers.emplace_back(std::string(line), "");
    } else {
      post.headers.emplace_back(std::string(line.substr(0, colon)),
                                std::string(line.substr(colon + 2)));
    }
  }

  qm::Result<qm::app::CommandRequest> request = qm::bridge::parse_ipc_post(post);
  if (!request) {
    (void)qm::bridge::transport_error_answer(request.error().message);
    return 0;
  }
  static qm::bridge::ChannelStore store;
  static qm::app::ModuleRegistry modules = [] {
    qm::app::ModuleRegistry registry;
    qm::app::register_builtin_modules(registry);
    qm::bridge::register_channel_module(registry, store);
    return registry;
  }();
  static const qm::app::CommandGate gate(qm::app::GateSettings{.invoke_key = "key"},
                                         qm::app::compiled_permission_tables(), modules);
  std::string key = request.value().invoke_key;
  qm::app::GateOutcome outcome = gate.handle(
      request.value(), {"main", "main"},
      [](const qm::app::CommandAnswer& answer) { (void)qm::bridge::command_answer(answer); });
  if ((outcome == qm::app::GateOutcome::Dropped) != (key != "key")) __builtin_trap();
  return 0;
}
