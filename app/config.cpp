#include "app/config.h"

#include <memory>

#include "resources/embedded.h"

namespace qm::app {

WindowConfig WindowConfig::with_label(std::string label) {
  WindowConfig window;
  window.label = std::move(label);
  return window;
}

namespace {

AppConfig compiled_config() {
  AppConfig config;
  config.product_name = std::string("Quillmere");
  config.version = std::string(QM_VERSION);
  config.identifier = QM_APP_IDENTIFIER;

  WindowConfig main = WindowConfig::with_label("main");
  main.title = "Quillmere";
  main.width = 1200.0;
  main.height = 800.0;
  main.minWidth = 800.0;
  main.minHeight = 600.0;
  config.windows.push_back(std::move(main));

  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};

  return config;
}

}  // namespace

Result<AppConfig> build_app_config() {
  auto version = parse_semver(QM_VERSION);
  if (!version) return Error{"invalid package version: " + version.error().message};
  auto config = std::make_unique<AppConfig>(compiled_config());
  config->package =
      PackageInfo{"Quillmere", version.value(), "Quillmere desktop application", "quillmere"};

  const resources::EmbeddedIcon icon = resources::embedded_window_icon();
  config->default_window_icon.width = icon.width;
  config->default_window_icon.height = icon.height;
  config->default_window_icon.rgba.assign(icon.rgba.begin(), icon.rgba.end());
  return std::move(*config);
}

}  // namespace qm::app
