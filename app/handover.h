// The script that hands a window over from the loading page to the hosted
// application.
#pragma once

#include <string>
#include <string_view>

#include "app/result.h"

namespace qm::app {

// `window.location.replace(<url>);` with `url` written as a JavaScript string
// literal (JSON-encoded), so that no character of the address can end the
// literal early. An error when `url` is not valid UTF-8.
Result<std::string> handover_script(std::string_view url);

}  // namespace qm::app
