#include "host/ipc_scheme.h"

#include <memory>
#include <string>
#include <vector>

#include "app/glib_ptr.h"
#include "app/main_thread.h"
#include "bridge/fallback_message.h"
#include "bridge/ipc_answer.h"
#include "bridge/ipc_request.h"
#include "host/webview_environment.h"

namespace qm::host {

namespace {

// Requests that carried a wrong invoke key. They must get no answer at all,
// but a SchemeReply that goes away answers with an error; so each one is
// parked here, unanswered, for the rest of the run. Entries of webviews that
// are gone are dropped when the next one is parked.
struct ParkedReplies {
  struct Entry {
    std::string label;
    std::shared_ptr<SchemeReply> reply;
  };
  std::vector<Entry> entries;
};

std::string path_of(const std::string& uri) {
  // Kept percent-encoded: the command name is decoded exactly once, later.
  GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return "/";
  return g_uri_get_path(parsed.get());
}

}  // namespace

SchemeHandler make_ipc_scheme_handler(WebviewEnvironment& environment,
                                      const app::CommandGate& gate) {
  auto parked = std::make_shared<ParkedReplies>();
  return [&environment, &gate, parked](const std::string& label, SchemeRequest request,
                                       SchemeReply reply) {
    assert_main_thread("ipc scheme handler");
    if (request.method == "OPTIONS") {
      reply.send(bridge::options_answer());
      return;
    }
    if (request.method != "POST") {
      reply.send(bridge::method_not_allowed_answer());
      return;
    }
    if (!environment.views.contains(label)) {
      reply.send(bridge::transport_error_answer("failed to acquire webview reference"));
      return;
    }

    bridge::IpcPost post{path_of(request.uri), std::move(request.headers), std::move(request.body)};
    Result<app::CommandRequest> parsed = bridge::parse_ipc_post(post);
    if (!parsed) {
      reply.send(bridge::transport_error_answer(parsed.error().message));
      return;
    }

    // The answer may come after this handler has returned, from any thread;
    // SchemeReply::send takes it to the main thread.
    auto shared = std::make_shared<SchemeReply>(std::move(reply));
    app::GateOutcome outcome =
        gate.handle(std::move(parsed.value()), app::CallerLabels{label, label},
                    [shared](const app::CommandAnswer& answer) {
                      if (shared->pending()) shared->send(bridge::command_answer(answer));
                    });
    if (outcome == app::GateOutcome::Dropped) {
      std::erase_if(parked->entries, [&environment](const ParkedReplies::Entry& entry) {
        return !environment.views.contains(entry.label);
      });
      parked->entries.push_back({label, std::move(shared)});
    }
  };
}

namespace {

// Runs `script` in the page of webview `label`, on the main thread. The
// page has sent us a message, so it has committed: nothing to hold back.
void evaluate_in_page(WebviewEnvironment& environment, const std::string& label,
                      std::string script) {
  auto run = [&environment, label, script = std::move(script)]() {
    auto found = environment.views.find(label);
    if (found == environment.views.end() || found->second == nullptr) return;
    webkit_web_view_evaluate_javascript(found->second, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  };
  if (is_main_thread()) {
    run();
  } else {
    invoke_on_main(std::move(run));
  }
}

}  // namespace

void handle_script_message(WebviewEnvironment& environment, const app::CommandGate& gate,
                           const std::string& label, const std::string& message,
                           const std::string& uri) {
  assert_main_thread("ipc script message");
  Result<bridge::FallbackMessage> parsed = bridge::parse_fallback_message(message);
  if (!parsed) {
    evaluate_in_page(environment, label, bridge::console_error_script(parsed.error().message));
    return;
  }
  app::CommandRequest request = bridge::to_command_request(std::move(parsed.value()), uri);
  const std::uint32_t callback = request.callback;
  const std::uint32_t error = request.error;
  gate.handle(std::move(request), app::CallerLabels{label, label},
              [&environment, label, callback, error](const app::CommandAnswer& answer) {
                app::CommandRequest ids;
                ids.callback = callback;
                ids.error = error;
                evaluate_in_page(environment, label, bridge::answer_script(ids, answer));
              });
}

void install_command_transport(WebviewEnvironment& environment, const app::CommandGate& gate) {
  environment.scheme_handlers.insert_or_assign("ipc", make_ipc_scheme_handler(environment, gate));
  environment.on_script_message = [&environment, &gate](const std::string& label,
                                                        const std::string& message,
                                                        const std::string& uri) {
    handle_script_message(environment, gate, label, message, uri);
  };
}

}  // namespace qm::host
