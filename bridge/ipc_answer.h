// The answers of the command scheme. Every one of them, errors included,
// carries the two CORS headers, so a page's fetch can read it.
#pragma once

#include <string_view>

#include "app/command.h"
#include "app/scheme_answer.h"

namespace qm::bridge {

// Adds "Access-Control-Allow-Origin: *" and
// "Access-Control-Expose-Headers: Kiln-Response".
app::SchemeAnswer with_cors(app::SchemeAnswer answer);

// OPTIONS: 200, empty, "Access-Control-Allow-Headers: *".
app::SchemeAnswer options_answer();
// Any method but OPTIONS and POST: 405 "only POST and OPTIONS are allowed".
app::SchemeAnswer method_not_allowed_answer();
// A transport failure: 500, text/plain, the text as the body.
app::SchemeAnswer transport_error_answer(std::string_view text);
// A command's answer: 200 with "Kiln-Response" "ok" or "error".
app::SchemeAnswer command_answer(const app::CommandAnswer& answer);

}  // namespace qm::bridge
