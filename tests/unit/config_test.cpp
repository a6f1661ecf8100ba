#include "app/config.h"

#include <gtest/gtest.h>

#include "app/semver.h"

namespace qm::app {
namespace {

TEST(WindowConfigDefaults, LabelOnlyRecordTakesEveryDefault) {
  const WindowConfig w = WindowConfig::with_label("other");
  EXPECT_EQ(w.label, "other");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url.kind, WindowUrl::Kind::App);
  EXPECT_EQ(w.url.value, "index.html");
  EXPECT_EQ(w.title, "Kiln App");
  EXPECT_EQ(w.width, 800.0);
  EXPECT_EQ(w.height, 600.0);
  EXPECT_FALSE(w.minWidth || w.minHeight || w.maxWidth || w.maxHeight || w.x || w.y);
  // Flags that default to on.
  for (bool flag :
       {w.resizable, w.maximizable, w.minimizable, w.closable, w.focus, w.focusable, w.visible,
        w.decorations, w.shadow, w.dragDropEnabled, w.allowLinkPreview, w.generalAutofillEnabled})
    EXPECT_TRUE(flag);
  // Flags that default to off.
  for (bool flag :
       {w.center, w.fullscreen, w.transparent, w.maximized, w.alwaysOnBottom, w.alwaysOnTop,
        w.visibleOnAllWorkspaces, w.contentProtected, w.skipTaskbar, w.hiddenTitle,
        w.acceptFirstMouse, w.incognito, w.zoomHotkeysEnabled, w.browserExtensionsEnabled,
        w.useHttpsScheme, w.javascriptDisabled, w.disableInputAccessoryView})
    EXPECT_FALSE(flag);
  EXPECT_EQ(w.titleBarStyle, TitleBarStyle::Visible);
  EXPECT_EQ(w.scrollBarStyle, ScrollBarStyle::Default);
  EXPECT_FALSE(w.theme || w.backgroundColor || w.userAgent || w.proxyUrl || w.devtools ||
               w.dataDirectory || w.dataStoreIdentifier || w.parent || w.windowClassname ||
               w.preventOverflow || w.windowEffects || w.backgroundThrottling);
}

TEST(CompiledConfig, MainWindowDiffersOnlyInTitleAndSize) {
  auto built = build_app_config();
  ASSERT_TRUE(built.ok()) << built.error().message;
  const AppConfig& config = built.value();
  ASSERT_EQ(config.windows.size(), 1u);

  WindowConfig expected = WindowConfig::with_label("main");
  expected.title = "Quillmere";
  expected.width = 1200.0;
  expected.height = 800.0;
  expected.minWidth = 800.0;
  expected.minHeight = 600.0;
  const WindowConfig& w = config.windows[0];
  EXPECT_EQ(w.label, expected.label);
  EXPECT_EQ(w.title, expected.title);
  EXPECT_EQ(w.width, expected.width);
  EXPECT_EQ(w.height, expected.height);
  EXPECT_EQ(w.minWidth, expected.minWidth);
  EXPECT_EQ(w.minHeight, expected.minHeight);
  EXPECT_FALSE(w.maxWidth || w.maxHeight);
  EXPECT_EQ(w.url, expected.url);
  EXPECT_EQ(w.dragDropEnabled, expected.dragDropEnabled);
  EXPECT_EQ(w.zoomHotkeysEnabled, expected.zoomHotkeysEnabled);
  EXPECT_EQ(w.incognito, expected.incognito);
  EXPECT_EQ(w.devtools, expected.devtools);
}

TEST(CompiledConfig, IdentityPackageAndSettings) {
  auto built = build_app_config();
  ASSERT_TRUE(built.ok());
  const AppConfig& config = built.value();
  EXPECT_EQ(config.product_name, "Quillmere");
  EXPECT_EQ(config.version, "1.0.0");
  // Three lower-case labels, the last one "desktop", 21 characters.
  EXPECT_EQ(config.identifier, "com.quillmere.desktop");
  EXPECT_EQ(config.identifier.size(), 21u);
  EXPECT_EQ(config.package.name, "Quillmere");
  EXPECT_EQ(config.package.version, (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(config.package.description, "Quillmere desktop application");
  EXPECT_EQ(config.package.crate_name, "quillmere");
  EXPECT_FALSE(config.enable_gtk_app_id);
  EXPECT_FALSE(config.with_global_kiln);
  EXPECT_FALSE(config.security.csp || config.security.dev_csp);
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.asset_protocol_enabled);
  EXPECT_TRUE(config.security.headers.empty());
  EXPECT_EQ(config.security.pattern, "brownfield");
  EXPECT_TRUE(config.security.capabilities.empty());
  EXPECT_FALSE(config.dev_url);
  EXPECT_TRUE(config.plugins.empty());
  const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png",
                                          "icons/128x128@2x.png", "icons/icon.icns",
                                          "icons/icon.ico"};
  EXPECT_EQ(config.bundle_icons, icons);
}

TEST(SemVerParse, AcceptsAndRejects) {
  struct Row {
    const char* text;
    bool ok;
    SemVer expected;
  };
  const Row rows[] = {
      {"1.0.0", true, {1, 0, 0, "", ""}},
      {"10.20.30", true, {10, 20, 30, "", ""}},
      {"1.2.3-rc.1+build.5", true, {1, 2, 3, "rc.1", "build.5"}},
      {"1.2.3+001", true, {1, 2, 3, "", "001"}},
      {"1.0", false, {}},
      {"1.0.0.0", false, {}},
      {"01.0.0", false, {}},
      {"1.0.0-", false, {}},
      {"1.0.0-01", false, {}},
      {"1.a.0", false, {}},
      {"", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = parse_semver(row.text);
    ASSERT_EQ(parsed.ok(), row.ok);
    if (row.ok) {
      EXPECT_EQ(parsed.value(), row.expected);
    }
  }
}

}  // namespace
}  // namespace qm::app
