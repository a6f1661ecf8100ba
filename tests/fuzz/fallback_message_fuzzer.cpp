// Feeds arbitrary posted text to the message-fallback parser and builds the
// scripts that would go back to the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/fallback_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qm::Result<qm::bridge::FallbackMessage> message = qm::bridge::parse_fallback_message(text);
  if (!message) {
    (void)qm::bridge::console_error_script(message.error().message);
    return 0;
  }
  // What the host does with a payload on its way: copies it and writes it
  // back as text. Both recurse, so they must only ever see bounded depth.
  nlohmann::json copy = message.value().payload;
  (void)copy.dump();
  qm::app::CommandRequest request =
      qm::bridge::to_command_request(std::move(message.value()), "https://example.test/");
  (void)qm::bridge::answer_script(request, qm::app::Failure{request.cmd});
  (void)qm::bridge::answer_script(request, qm::app::SuccessJson{request.cmd});
  return 0;
}
