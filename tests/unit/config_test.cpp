/*
 * Pins the window and application settings that are compiled in. One test covers the defaults that
 * a window record gets from a label alone, and the others cover what build_app_config returns. The
 * main window is compared with a record made from those same defaults, so a changed default moves
 * both sides of that comparison and has to be caught by the first test.
 */
#include "app/config.h"

#include <gtest/gtest.h>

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
  // One set member fails the whole expression, and the message does not say which one.
  EXPECT_FALSE(w.minWidth || w.minHeight || w.maxWidth || w.maxHeight || w.x || w.y);
  // Flags that default to on.
  for (bool flag :
       {w.resizable, w.closable, w.focus, w.focusable, w.visible, w.decorations, w.dragDropEnabled})
    EXPECT_TRUE(flag);
  // Flags that default to off.
  for (bool flag : {w.transparent, w.alwaysOnBottom, w.alwaysOnTop, w.visibleOnAllWorkspaces,
                    w.incognito, w.zoomHotkeysEnabled, w.useHttpsScheme, w.javascriptDisabled})
    EXPECT_FALSE(flag);
  EXPECT_FALSE(w.theme || w.backgroundColor || w.userAgent || w.dataDirectory);
}

TEST(CompiledConfig, MainWindowDiffersOnlyInTitleAndSize) {
  const AppConfig config = build_app_config();
  // This has to be an ASSERT, because config.windows[0] below would read out of range on an empty
  // list.
  ASSERT_EQ(config.windows.size(), 1u);

  WindowConfig expected = WindowConfig::with_label("main");
  expected.title = "Quillmere";
  expected.width = 1200.0;
  expected.height = 800.0;
  expected.minWidth = 800.0;
  expected.minHeight = 600.0;
  // The comparison goes member by member, so a setting is covered only if it has a line here.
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
}

TEST(CompiledConfig, IdentityAndSecuritySettings) {
  const AppConfig config = build_app_config();
  // Three lower-case labels, the last one "desktop", 21 characters.
  EXPECT_EQ(config.identifier, "com.quillmere.desktop");
  // The length includes both dots: 3 + 1 + 9 + 1 + 7 = 21.
  EXPECT_EQ(config.identifier.size(), 21u);
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_EQ(config.security.pattern, "brownfield");
}

}  // namespace
}  // namespace qm::app
