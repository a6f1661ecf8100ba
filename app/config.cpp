#include "app/config.h"

#include "resources/embedded.h"

namespace qm::app {

WindowConfig WindowConfig::with_label(std::string label) {
  WindowConfig window;
  window.label = std::move(label);
  return window;
}

AppConfig build_app_config() {
  AppConfig config;
  config.identifier = QM_APP_IDENTIFIER;

  WindowConfig main = WindowConfig::with_label(std::string(kMainWindowLabel));
  main.title = "Quillmere";
  main.width = 1200.0;
  main.height = 800.0;
  main.minWidth = 800.0;
  main.minHeight = 600.0;
  config.windows.push_back(std::move(main));

  const resources::EmbeddedIcon icon = resources::embedded_window_icon();
  config.default_window_icon.width = icon.width;
  config.default_window_icon.height = icon.height;
  config.default_window_icon.rgba.assign(icon.rgba.begin(), icon.rgba.end());
  return config;
}

}  // namespace qm::app
