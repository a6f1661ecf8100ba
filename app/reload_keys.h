// The reload keys of the window: F5 and Ctrl+R reload the page, Shift+F5 and
// Ctrl+Shift+R reload it without the cache.
#pragma once

namespace qm::app {

// X keysyms (GDK's GDK_KEY_* values are the same numbers).
inline constexpr unsigned kKeyF5 = 0xffc2;
inline constexpr unsigned kKeyLowerR = 0x72;
inline constexpr unsigned kKeyUpperR = 0x52;

struct KeyPress {
  unsigned keyval = 0;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;  // Super, Hyper or Meta
};

enum class KeyAction { None, Reload, ReloadBypassingCache };

KeyAction reload_key_action(const KeyPress& key);

}  // namespace qm::app
