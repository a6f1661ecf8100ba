// The page's context menu without the items that would open a new window.
#pragma once

#include <webkit2/webkit2.h>

namespace qm::host {

// Takes out of `menu` (and its submenus) WebKit's items that open a link,
// image, frame, video or audio in a new window: the program opens no second
// window, and such an item would open nothing. Each item taken out gets a
// debug line. Returns how many were taken out.
int remove_new_window_items(WebKitContextMenu* menu);

}  // namespace qm::host
