// The compiled-in application configuration: identity, the window list, the
// security settings the bridge scripts render into every page, and the
// default window icon. It holds only what the program reads.
//
// Nothing here is read from a file or the environment: the same build always
// yields the same record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// Where a window's first page comes from.
struct WindowUrl {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::string value = "index.html";  // an application path or a full URL
  bool operator==(const WindowUrl&) const = default;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

enum class Theme { Light, Dark };

// The label of the program's one window: the window the hand-over runs
// in, whose size is kept between runs, that a second start raises and
// that WebDriver sessions drive.
inline constexpr std::string_view kMainWindowLabel = "main";

// The settings of one window that the host applies (and, for label,
// useHttpsScheme and zoomHotkeysEnabled, the bridge scripts render into the
// page). Member initialisers are the defaults a record takes when a key is
// absent.
struct WindowConfig {
  std::string label{kMainWindowLabel};
  bool create = true;
  WindowUrl url{};
  std::string title = "Kiln App";
  double width = 800.0;
  double height = 600.0;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<double> x;
  std::optional<double> y;
  bool resizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  std::optional<Theme> theme;
  std::optional<Rgba> backgroundColor;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool useHttpsScheme = false;
  bool javascriptDisabled = false;
  std::optional<std::string> dataDirectory;

  // A record with only its label given; every other key takes its default.
  static WindowConfig with_label(std::string label);
};

// What the bridge scripts render into every page.
struct SecurityConfig {
  bool freeze_prototype = false;
  std::string pattern = "brownfield";
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppConfig {
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  WindowIcon default_window_icon;
};

// Builds the compiled-in record.
AppConfig build_app_config();

}  // namespace qm::app
