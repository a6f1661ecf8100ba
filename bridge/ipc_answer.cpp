/*
 * Builds the HTTP-style answers of the command scheme. The status tells whether the transport
 * worked, and the Kiln-Response header tells whether the command did, so a failed command still
 * has status 200. Each builder fills in its own status, headers and body, then passes the answer
 * through with_cors last.
 */
#include "bridge/ipc_answer.h"

#include <type_traits>

namespace qm::bridge {

app::SchemeAnswer with_cors(app::SchemeAnswer answer) {
  answer.add_header("Access-Control-Allow-Origin", "*");
  // Without this a cross-origin fetch could not read Kiln-Response, and a failed command would
  // look like a successful one.
  answer.add_header("Access-Control-Expose-Headers", "Kiln-Response");
  return answer;
}

app::SchemeAnswer options_answer() {
  app::SchemeAnswer answer;
  answer.status = 200;
  // The preflight must allow the custom Kiln- headers, or the browser never sends the POST.
  answer.add_header("Access-Control-Allow-Headers", "*");
  return with_cors(std::move(answer));
}

app::SchemeAnswer method_not_allowed_answer() {
  app::SchemeAnswer answer;
  answer.status = 405;
  answer.add_header("Content-Type", "text/plain");
  answer.body = "only POST and OPTIONS are allowed";
  return with_cors(std::move(answer));
}

app::SchemeAnswer transport_error_answer(std::string_view text) {
  app::SchemeAnswer answer;
  answer.status = 500;
  answer.add_header("Content-Type", "text/plain");
  answer.body = std::string(text);
  return with_cors(std::move(answer));
}

app::SchemeAnswer command_answer(const app::CommandAnswer& command) {
  app::SchemeAnswer answer;
  answer.status = 200;
  std::visit(
      [&answer](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, app::SuccessJson>) {
          answer.add_header("Kiln-Response", "ok");
          answer.add_header("Content-Type", "application/json");
          answer.body = value.json_text;
        } else if constexpr (std::is_same_v<T, app::SuccessRaw>) {
          answer.add_header("Kiln-Response", "ok");
          answer.add_header("Content-Type", "application/octet-stream");
          answer.body.assign(value.bytes.begin(), value.bytes.end());
        } else {
          answer.add_header("Kiln-Response", "error");
          answer.add_header("Content-Type", "application/json");
          // Invalid UTF-8 in the failure value is replaced, where the library's default would
          // throw.
          answer.body = value.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
      },
      command);
  return with_cors(std::move(answer));
}

}  // namespace qm::bridge
