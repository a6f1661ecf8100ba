// The compiled-in application configuration: identity, package information,
// the window list, security and build settings, and the companions that
// travel with them (asset table, default window icon, bridge pattern).
//
// Nothing here is read from a file or the environment: the same build always
// yields the same record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/result.h"
#include "app/semver.h"

namespace qm::app {

// Where a window's first page comes from.
struct WindowUrl {
  enum class Kind { App, External, CustomProtocol };
  Kind kind = Kind::App;
  std::string value = "index.html";  // an application path or a full URL
  bool operator==(const WindowUrl&) const = default;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct Margin {
  double width = 0, height = 0;
  bool operator==(const Margin&) const = default;
};

struct Position {
  double x = 0, y = 0;
  bool operator==(const Position&) const = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

// Window effects are never set in this program; the record keeps a place.
struct WindowEffects {
  std::vector<std::string> effects;
  bool operator==(const WindowEffects&) const = default;
};

// The 61 settings of one window. Member initialisers are the defaults a
// record takes when a key is absent.
struct WindowConfig {
  std::string label = "main";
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
  bool center = false;
  std::optional<std::variant<bool, Margin>> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<Position> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<WindowEffects> windowEffects;
  std::optional<Rgba> backgroundColor;
  std::optional<std::string> parent;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool incognito = false;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> additionalBrowserArgs;
  std::optional<std::string> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;

  // A record with only its label given; every other key takes its default.
  static WindowConfig with_label(std::string label);
};

// Number of settings a window record carries (kept beside the struct so a
// reviewer can check the two together).
inline constexpr int kWindowSettingCount = 61;

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string description;
  std::string crate_name;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string pattern = "brownfield";
  std::vector<std::string> capabilities;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::string> main_binary_name;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool enable_gtk_app_id = false;
  bool with_global_kiln = false;
  bool macos_private_api = false;
  std::optional<std::string> tray_icon;
  std::map<std::string, std::string> plugins;  // plugin name to JSON text
  std::string frontend_dist = "../src";
  std::optional<std::string> dev_url;
  std::vector<std::string> bundle_icons;
  PackageInfo package;
  WindowIcon default_window_icon;
};

// Builds the compiled-in record. Fails only when the version text does not
// parse, which the compiled value never does.
Result<AppConfig> build_app_config();

}  // namespace qm::app
