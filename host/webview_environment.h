// What every webview of the run shares.
#pragma once

#include <vector>

#include "app/config.h"
#include "bridge/page_script.h"

namespace qm::host {

struct WebviewEnvironment {
  explicit WebviewEnvironment(const app::AppConfig& app_config) : config(app_config) {}
  const app::AppConfig& config;
  // Page scripts of the run, in injection order (made once at start-up).
  std::vector<bridge::PageScript> page_scripts;

  // Called once at exit, after the windows are gone: drops what the
  // webviews shared (web contexts), so website data is written out.
  void release() {}
};

}  // namespace qm::host
