// The bridge scripts placed into the top frame of every page, in injection
// order. The webview layer puts the window.ipc script ahead of them.
//
//   1 isKiln and the bridge object    5 path module
//   2 invoke script (carries the key) 6 event module
//   3 metadata (window/webview label) 7 window module (drag regions)
//   4 init bundle                     8 zoom keys, only with zoomHotkeysEnabled
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "bridge/page_script.h"

namespace qm::bridge {

// The parts made once per run and shared by every webview.
struct RunScripts {
  std::string is_kiln;
  std::string invoke;
  std::vector<std::string> module_scripts;  // path, event, window: rendered and wrapped
  std::string zoom;
  bool freeze_prototype = false;
  std::string pattern;
};

// Renders the run's scripts; `invoke_key` goes into the invoke script only.
RunScripts render_run_scripts(const app::AppConfig& config, std::string_view invoke_key);

// Entries 1 to 7 (and 8 when the window has zoom keys) for a webview of
// `window`; its webview carries the window's label.
std::vector<PageScript> page_scripts(const RunScripts& run, const app::WindowConfig& window);

// The script placed into every frame, in the script world kActivationWorld,
// that reports each click or key press of the user to the message handler
// kActivationHandler of that world (frame_activation.js).
inline constexpr const char* kActivationWorld = "quillmere";
inline constexpr const char* kActivationHandler = "activation";
std::string frame_activation_script();

// The script placed into every frame, in the same world, that tells the
// message handler kEditingHandler of that world when a field the spell
// checker would check first takes the focus (text_field_focus.js).
inline constexpr const char* kEditingHandler = "editing";
std::string text_field_focus_script();

// The style sheet that darkens the local scheme's loading page on a dark
// desktop (loading_page_dark.css).
std::string loading_page_dark_style();

// The text of a bridge script file (e.g. "core.js"); aborts when the build
// did not embed it.
std::string bridge_script(std::string_view file);

// The rendered and wrapped page script of a built-in module, or empty when
// the module has none (only path, event and window have one).
std::string module_script(std::string_view module);

}  // namespace qm::bridge
