// The keys the window keeps for itself: F5 and Ctrl+R reload the page,
// Shift+F5 and Ctrl+Shift+R reload it without the cache, and Ctrl+Q quits
// the program (GNOME's quit key).
#pragma once

namespace qm::app {

// X keysyms (GDK's GDK_KEY_* values are the same numbers).
inline constexpr unsigned kKeyF5 = 0xffc2;
inline constexpr unsigned kKeyLowerR = 0x72;
inline constexpr unsigned kKeyUpperR = 0x52;
inline constexpr unsigned kKeyLowerQ = 0x71;
inline constexpr unsigned kKeyUpperQ = 0x51;

struct KeyPress {
  unsigned keyval = 0;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;  // Super, Hyper or Meta
};

enum class KeyAction { None, Reload, ReloadBypassingCache, Quit };

KeyAction window_key_action(const KeyPress& key);

}  // namespace qm::app
