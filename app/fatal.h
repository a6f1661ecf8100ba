// The one way a start-up failure ends the program: the message goes to
// standard error and the process aborts (SIGABRT), with no ending steps.
#pragma once

#include <string_view>

namespace qm {

[[noreturn]] void fatal(std::string_view message);

}  // namespace qm
