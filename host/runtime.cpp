#include "host/runtime.h"

#include "host/webview_environment.h"

namespace qm::host {

Runtime::Runtime(const app::AppConfig& config, std::string invoke_key,
                 WebviewEnvironment& environment)
    : config_(config), invoke_key_(std::move(invoke_key)), environment_(environment) {}

Runtime::~Runtime() = default;

Result<void> Runtime::register_modules(int, char**) {
  return {};
}

}  // namespace qm::host
