/*
 * Gathers facts about a response from WebKit and the webview, lets app::decide_response choose,
 * and carries the choice out. Unless that choice is kLeave, the webview is told first where the
 * facts call for it, then WebKit turns the response into a download.
 */
#include "host/response_policy.h"

#include <glib.h>
#include <libsoup/soup.h>

#include "app/log.h"
#include "app/response_policy.h"
#include "host/webview.h"

namespace qm::host {
namespace {

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  // Responses that did not come over HTTP have no headers and so never count as attachments.
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  // The type's case is ignored: "Attachment; filename=a.pdf" matches, "inline" does not.
  const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

}  // namespace

gboolean decide_response(Webview& webview, WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  app::ResponseFacts facts;
  facts.mime_type_supported = webkit_response_policy_decision_is_mime_type_supported(decision);
  // The null test must come first, since is_attachment uses the response unchecked.
  facts.attachment = response != nullptr && is_attachment(response);
  facts.main_frame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
  facts.server_page_shown = webview.shows_server_page();
  const app::ResponseDecision decided = app::decide_response(facts);
  if (decided.action == app::ResponseAction::kLeave) return FALSE;

  const char* uri = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
  const char* type = response != nullptr ? webkit_uri_response_get_mime_type(response) : nullptr;
  g_debug("response: %s (%s%s, %s frame): saved as a download%s", log_text(uri ? uri : "").c_str(),
          log_text(type ? type : "").c_str(), facts.attachment ? ", attachment" : "",
          facts.main_frame ? "main" : "sub", decided.error_page ? ", error page" : "");
  if (decided.error_page) webview.answer_became_file();
  // `uri` is null here when the decision carries no response.
  if (facts.main_frame) webview.main_frame_answer_saved(uri);
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  // TRUE stops WebKit's default handling, which would otherwise decide the same response again.
  return TRUE;
}

}  // namespace qm::host
