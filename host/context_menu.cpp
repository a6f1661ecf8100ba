#include "host/context_menu.h"

#include <array>
#include <utility>

namespace qm::host {
namespace {

// WebKit's items that ask for a new window. Chosen, such an item reaches
// the view's "create" handler as a request without a user gesture (the
// menu's click is not the page's), which the gate refuses, so it would do
// nothing. Letting it through instead would take a launch the page's
// frames had no part in judging (a link in a sandboxed frame would reach
// the browser). The link's own click, or "Copy Link Address", still gets
// the page to the browser.
constexpr std::array<std::pair<WebKitContextMenuAction, const char*>, 5> kNewWindowItems = {{
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "open link in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "open image in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, "open frame in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "open video in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "open audio in new window"},
}};

const char* new_window_item(WebKitContextMenuAction action) {
  for (const auto& [listed, name] : kNewWindowItems)
    if (listed == action) return name;
  return nullptr;
}

}  // namespace

int remove_new_window_items(WebKitContextMenu* menu) {
  int removed = 0;
  // The list is the menu's own and changes as items go, so each step reads
  // the item after the current one before the current one may be removed.
  GList* node = webkit_context_menu_get_items(menu);
  while (node != nullptr) {
    GList* next = node->next;
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
      removed += remove_new_window_items(submenu);
    if (const char* name = new_window_item(webkit_context_menu_item_get_stock_action(item))) {
      g_debug("context menu: %s removed", name);
      webkit_context_menu_remove(menu, item);
      ++removed;
    }
    node = next;
  }
  return removed;
}

}  // namespace qm::host
