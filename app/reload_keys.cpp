#include "app/reload_keys.h"

namespace qm::app {

KeyAction window_key_action(const KeyPress& key) {
  // Alt and Super combinations belong to the desktop and to the page.
  if (key.alt || key.super) return KeyAction::None;
  // Ctrl+Q only: Ctrl+Shift+Q is left to the page. With Caps Lock on,
  // Ctrl+Q arrives as "Q" without Shift.
  if (key.keyval == kKeyLowerQ || key.keyval == kKeyUpperQ)
    return key.control && !key.shift ? KeyAction::Quit : KeyAction::None;
  const KeyAction reload = key.shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
  if (key.keyval == kKeyF5) return key.control ? KeyAction::None : reload;
  // With Caps Lock on, Ctrl+R arrives as "R" without Shift.
  if ((key.keyval == kKeyLowerR || key.keyval == kKeyUpperR) && key.control) return reload;
  return KeyAction::None;
}

}  // namespace qm::app
