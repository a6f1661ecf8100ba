// The bridge side of the run: the invoke key, the built-in modules with the
// channel module, the permission gate and the command transport, wired into
// the webview environment.
#pragma once

#include <string>

#include "app/config.h"
#include "app/result.h"

namespace qm::host {

struct WebviewEnvironment;

class Runtime {
 public:
  Runtime(const app::AppConfig& config, std::string invoke_key, WebviewEnvironment& environment);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Registers the built-in modules in their fixed order, keeps the run
  // environment (APPIMAGE, APPDIR, arguments), registers the channel module
  // and initialises every module in registration order.
  Result<void> register_modules(int argc, char** argv);

 private:
  const app::AppConfig& config_;
  std::string invoke_key_;
  WebviewEnvironment& environment_;
};

}  // namespace qm::host
