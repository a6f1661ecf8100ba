#include "host/ipc_scheme.h"

#include <memory>
#include <string>

#include "app/glib_ptr.h"
#include "app/http_text.h"
#include "app/main_thread.h"
#include "app/scheme_answer.h"
#include "bridge/fallback_message.h"
#include "bridge/ipc_answer.h"
#include "bridge/ipc_request.h"
#include "host/webview.h"
#include "host/webview_registry.h"

namespace qm::host {

namespace {

void refuse_unanswered(SchemeReply reply) {
  reply.fail(G_IO_ERROR, G_IO_ERROR_FAILED, "The request was not answered.");
}

std::string path_of(const std::string& uri) {
  // Kept percent-encoded: the command name is decoded exactly once, later.
  GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return "/";
  return g_uri_get_path(parsed.get());
}

}  // namespace

IpcScheme::IpcScheme(const app::CommandGate& gate, const WebviewRegistry& webviews)
    : gate_(gate), webviews_(webviews) {}

void IpcScheme::handle(Webview* webview, SchemeRequest request, SchemeReply reply) {
  assert_main_thread("ipc scheme handler");
  if (request.method == "OPTIONS") {
    reply.send(bridge::options_answer());
    return;
  }
  if (request.method != "POST") {
    reply.send(bridge::method_not_allowed_answer());
    return;
  }
  if (webview == nullptr) {
    reply.send(bridge::transport_error_answer("failed to acquire webview reference"));
    return;
  }

  // A wrong key gets no answer that carries a result or an error text, not
  // even a parse error of its other headers: nothing it sent is looked at,
  // and the page sees a failed fetch, as for a broken connection. It is
  // failed at once rather than held unanswered: WebKit keeps a request's
  // whole body in this process until the request is finished, so every held
  // request would pin a body of the page's choosing.
  if (const std::string* key = app::find_header(request.headers, "Kiln-Invoke-Key");
      key != nullptr && app::is_visible_ascii(*key) &&
      gate_.check_invoke_key(*key) == app::GateOutcome::Dropped) {
    refuse_unanswered(std::move(reply));
    return;
  }

  // The request is decided from its headers and the gate alone; its body is
  // never read, and the request is answered in this call unless the command
  // answers later. No command the gate lets through takes its payload from
  // the body: the compiled-in permission tables are empty, so every command
  // is refused but the channel fetch, which reads only its Kiln-Channel-Id
  // header, and the application's own handler, which a local page reaches,
  // handles no command. A malformed body therefore gets the answer its
  // command would get with any body, the refusal as a rule.
  //
  // A command that one day takes its payload from the body must have it
  // read only after the gate has let the request through, and reading it
  // is where WebKit crashes this process on a Blob, File or file-holding
  // form body (see host/scheme_request.h). Nothing in the request tells
  // such a body apart, so that command's permission entry would be all that
  // stands between the crash and every page the entry admits.
  Result<app::CommandRequest> parsed =
      bridge::parse_ipc_post(bridge::IpcPost{path_of(request.uri), std::move(request.headers)});
  if (!parsed) {
    reply.send(bridge::transport_error_answer(parsed.error().message));
    return;
  }

  // The answer may come after this handler has returned, from any thread;
  // SchemeReply::send takes it to the main thread.
  auto shared = std::make_shared<SchemeReply>(std::move(reply));
  const std::string& label = webview->label();
  app::GateOutcome outcome = gate_.handle(parsed.value(), app::CallerLabels{label, label},
                                          [shared](const app::CommandAnswer& answer) {
                                            if (shared->pending())
                                              shared->send(bridge::command_answer(answer));
                                          });
  // The key was checked above, so the gate drops nothing here; should it,
  // the request ends the same way as a wrong key.
  if (outcome == app::GateOutcome::Dropped) refuse_unanswered(std::move(*shared));
}

void IpcScheme::handle_script_message(Webview& webview, const std::string& message,
                                      const std::string& uri) {
  assert_main_thread("ipc script message");
  // Every frame can post to this handler, and each message is read here, on
  // the main thread, where the hosted page's own commands are answered: a
  // frame posting large messages as fast as it can kept that thread parsing
  // JSON (tens of milliseconds for each 16 MiB) and the page's calls
  // waiting behind a backlog that grew without end. Only the bridge, which
  // the hosted page's frame alone runs, knows the key and writes it into
  // every message verbatim, so a text without it is dropped after one scan,
  // unparsed and unanswered, as a wrong key on the command scheme is: the
  // sender learns nothing, not even a parse error.
  if (gate_.check_text_holds_invoke_key(message) == app::GateOutcome::Dropped) return;
  Result<bridge::FallbackMessage> parsed = bridge::parse_fallback_message(message);
  if (!parsed) {
    webview.evaluate_script(bridge::console_error_script(parsed.error().message));
    return;
  }
  app::CommandRequest request = bridge::to_command_request(std::move(parsed.value()), uri);
  const std::uint32_t callback = request.callback;
  const std::uint32_t error = request.error;
  const std::string label = webview.label();
  gate_.handle(request, app::CallerLabels{label, label},
               [this, label, callback, error](const app::CommandAnswer& answer) {
                 app::CommandRequest ids;
                 ids.callback = callback;
                 ids.error = error;
                 // The answer may come later and from any thread: the
                 // webview is looked up again on the main thread.
                 auto run = [this, label, script = bridge::answer_script(ids, answer)]() mutable {
                   if (Webview* target = webviews_.find(label))
                     target->evaluate_script(std::move(script));
                 };
                 if (is_main_thread())
                   run();
                 else
                   invoke_on_main(std::move(run));
               });
}

}  // namespace qm::host
