// The context menu keeps every item but those that ask for a new window, in
// the top menu and in submenus, and each menu item it takes out is
// finalized: the menu held the only reference.
#include "host/context_menu.h"

#include <vector>

#include "app/glib_ptr.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next)
    actions.push_back(
        webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data)));
  return actions;
}

using HostContextMenu = HostTest;

TEST_F(HostContextMenu, TakesOutOnlyTheNewWindowItems) {
  // The items WebKit puts in the menus of a link, an image, a frame and a
  // media element, new-window ones first, last and side by side, so that
  // removing one while walking the list cannot skip its neighbour.
  const WebKitContextMenuAction top[] = {
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
  };
  auto owned = GObjectPtr<WebKitContextMenu>::adopt(webkit_context_menu_new());
  WebKitContextMenu* menu = owned.get();
  std::vector<WebKitContextMenuItem*> removed;
  for (WebKitContextMenuAction action : top) {
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_stock_action(action);
    webkit_context_menu_append(menu, item);
    if (action != WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK &&
        action != WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK &&
        action != WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD &&
        action != WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK &&
        action != WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK)
      removed.push_back(item);
  }
  WebKitContextMenu* submenu = webkit_context_menu_new();
  WebKitContextMenuItem* nested = webkit_context_menu_item_new_from_stock_action(
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW);
  webkit_context_menu_append(submenu, nested);
  removed.push_back(nested);
  webkit_context_menu_append(submenu, webkit_context_menu_item_new_from_stock_action(
                                          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu("More", submenu));
  for (WebKitContextMenuItem* item : removed) expect_finalized(item, "a new-window item");

  EXPECT_EQ(remove_new_window_items(menu), 6);
  EXPECT_EQ(actions_of(menu), (std::vector<WebKitContextMenuAction>{
                                  WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                                  WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
                                  WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
                                  WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
                                  WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
                                  WEBKIT_CONTEXT_MENU_ACTION_CUSTOM,
                              }));
  EXPECT_EQ(actions_of(submenu), (std::vector<WebKitContextMenuAction>{
                                     WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
                                 }));
  expect_finalized(menu, "the menu");
  owned.reset();
}

}  // namespace
}  // namespace qm::host::test
