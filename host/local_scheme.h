// The handler of the local content scheme `kiln://localhost`.
#pragma once

#include "host/scheme_request.h"

namespace qm::host {

struct WebviewEnvironment;

// Answers from the environment's asset table with the requesting webview's
// window origin. The environment must outlive the handler.
SchemeHandler make_local_scheme_handler(const WebviewEnvironment& environment);

}  // namespace qm::host
