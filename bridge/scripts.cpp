/*
 * Reads script and style files embedded in the binary as a GResource and builds from them the
 * ordered scripts a page gets at document start. Each text comes through bridge_script, has its
 * placeholders filled by render where it has some, and is put into a function by wrap where it
 * needs its own scope. render_run_scripts does the work that is the same for every webview, and
 * page_scripts then combines its result with one window's label, scheme and zoom setting.
 */
#include "bridge/scripts.h"

#include <gio/gio.h>

#include <mutex>

#include "app/fatal.h"
#include "app/glib_ptr.h"
#include "app/modules.h"
#include "app/permissions.h"
#include "bridge/templates.h"

extern "C" GResource* qm_bridge_get_resource(void);
extern "C" void qm_bridge_register_resource(void);

namespace qm::bridge {

namespace {

constexpr std::string_view kResourcePrefix = "/com/quillmere/bridge/";

// Declarations in `script` stay local to the function. The newline before the closing brace
// matters: without it, a script ending in a `//` comment would swallow the brace.
std::string wrap(const std::string& script) {
  return "(function () {\n" + script + "\n})();";
}

}  // namespace

std::string bridge_script(std::string_view file) {
  // The generated resource becomes reachable only once registered.
  static std::once_flag registered;
  std::call_once(registered, [] { qm_bridge_register_resource(); });
  std::string path = std::string(kResourcePrefix) + std::string(file);
  GErrorPtr error;
  // For "core.js" the path is "/com/quillmere/bridge/core.js".
  GBytesPtr bytes(g_resource_lookup_data(qm_bridge_get_resource(), path.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, out(error)));
  if (!bytes) fatal("bridge script " + path + " is not embedded: " + error->message);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // Copies by explicit size, since the bytes are released on return and carry no promise of a
  // terminating zero.
  return std::string(data, size);
}

std::string frame_activation_script() {
  return wrap(bridge_script("frame_activation.js"));
}

std::string text_field_focus_script() {
  return wrap(bridge_script("text_field_focus.js"));
}

std::string loading_page_dark_style() {
  return bridge_script("loading_page_dark.css");
}

std::string module_script(std::string_view module) {
  if (module == "path") {
    return wrap(render(bridge_script("path.js"),
                       {template_value("sep", "/"), template_value("delimiter", ":")}));
  }
  if (module == "event") return wrap(bridge_script("event.js"));
  if (module == "window") return wrap(bridge_script("window.js"));
  return {};
}

RunScripts render_run_scripts(const app::AppConfig& config, std::string_view invoke_key) {
  RunScripts run;
  run.is_kiln = bridge_script("is_kiln.js");
  // The order of these replacements is part of the template's contract.
  run.invoke = render(
      bridge_script("invoke.js"),
      {
          raw_value("process_ipc_message_fn", bridge_script("process_ipc_message.js")),
          template_value("os_name", "linux"),
          template_value("fetch_channel_data_command", std::string(app::kChannelFetchCommand)),
          template_value("invoke_key", std::string(invoke_key)),
      });
  for (std::string_view name : app::kBuiltinModuleNames) {
    // An empty text means the module has no page script and is skipped; the others keep the order
    // of kBuiltinModuleNames.
    if (std::string script = module_script(name); !script.empty()) {
      run.module_scripts.push_back(std::move(script));
    }
  }
  run.zoom = bridge_script("zoom.js");
  run.freeze_prototype = config.security.freeze_prototype;
  run.pattern = config.security.pattern;
  return run;
}

std::vector<PageScript> page_scripts(const RunScripts& run, const app::WindowConfig& window) {
  std::vector<PageScript> scripts;
  scripts.push_back({run.is_kiln, true});
  scripts.push_back({run.invoke, true});

  const std::string label =
      nlohmann::json(window.label).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  scripts.push_back({render(bridge_script("metadata.js"),
                            {raw_value("window_label", label), raw_value("webview_label", label)}),
                     true});

  std::string pattern_script =
      render(bridge_script("pattern.js"),
             {template_value("pattern", nlohmann::json{{"pattern", run.pattern}})});
  std::string ipc_script =
      render(bridge_script("ipc_dispatch.js"), {template_value("isolation_origin", "")});
  std::string core_script =
      render(bridge_script("core.js"),
             {template_value("os_name", "linux"),
              template_value("protocol_scheme", window.useHttpsScheme ? "https" : "http")});
  // The parts are rendered before they go in. Replacements run in turn, so a part must not contain
  // the placeholder of a later one: "__RAW_core_script__" inside the pattern script would be
  // filled too.
  scripts.push_back(
      {render(bridge_script("init_bundle.js"),
              {
                  raw_value("freeze_prototype",
                            run.freeze_prototype ? "Object.freeze(Object.prototype)" : ""),
                  raw_value("pattern_script", std::move(pattern_script)),
                  raw_value("ipc_script", std::move(ipc_script)),
                  raw_value("core_script", std::move(core_script)),
                  raw_value("event_initialization_script", bridge_script("event_init.js")),
              }),
       true});

  for (const std::string& script : run.module_scripts) scripts.push_back({script, true});
  // The zoom text is loaded for every run, but only windows with the hotkeys receive it.
  if (window.zoomHotkeysEnabled) scripts.push_back({run.zoom, true});
  return scripts;
}

}  // namespace qm::bridge
