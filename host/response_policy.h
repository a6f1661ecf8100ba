// What a frame does with its document's answer: the view shows it, or it is
// saved as a download (app/response_policy.h says which).
#pragma once

#include <webkit2/webkit2.h>

namespace qm::host {

class Webview;

// The "decide-policy" step for a response in `webview`. Answers TRUE when
// it decided (the answer is saved as a download), FALSE to leave WebKit's
// own rule.
gboolean decide_response(Webview& webview, WebKitResponsePolicyDecision* decision);

}  // namespace qm::host
