/*
 * Chooses between WebKit's default drawing and drawing without compositing, looking at environment
 * variables first and for a usable render node second. machine_render_path only decides;
 * apply_render_path then writes the choice to the environment, and keep_render_path_from undoes it
 * for launched programs, so both need the same path value.
 */
#include "host/render_path.h"

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "host/environment.h"

namespace qm::host {

bool has_render_node(const char* directory) {
  DIR* dri = opendir(directory);
  // A directory that cannot be opened counts as one without a render node.
  if (dri == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dri)) {
    if (!app::is_render_node_name(entry->d_name)) continue;
    const std::string path = std::string(directory) + "/" + entry->d_name;
    // Both read and write access are needed; a node that fails is passed over and the scan goes
    // on.
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dri);
  return found;
}

app::RenderPathInputs webkit_drawing_variables() {
  app::RenderPathInputs inputs;
  inputs.disable_compositing = environment_value(app::kDisableCompositingVariable);
  inputs.force_compositing = environment_value(app::kForceCompositingVariable);
  inputs.disable_dmabuf = environment_value(app::kDisableDmabufVariable);
  inputs.skia_cpu = environment_value(app::kSkiaCpuVariable);
  return inputs;
}

app::RenderPath machine_render_path() {
  // render_node is still false here, so a kWebKitDefault answer cannot come from a device.
  app::RenderPathInputs inputs = webkit_drawing_variables();
  // The user's variables decide without a look at the devices.
  if (app::choose_render_path(inputs) == app::RenderPath::kWebKitDefault) {
    g_debug("drawing path: left to WebKit, a drawing variable is set");
    return app::RenderPath::kWebKitDefault;
  }
  inputs.render_node = has_render_node();
  const app::RenderPath path = app::choose_render_path(inputs);
  g_debug("drawing path: %s", path == app::RenderPath::kNoCompositing
                                  ? "no compositing, no render node"
                                  : "left to WebKit, a render node is there");
  return path;
}

void apply_render_path(app::RenderPath path) {
  if (path != app::RenderPath::kNoCompositing) return;
  g_setenv(app::kDisableCompositingVariable, "1", TRUE);
}

void keep_render_path_from(GAppLaunchContext* context, app::RenderPath path) {
  // kNoCompositing is chosen only when the user set no such variable, so
  // the one in the environment is the program's own.
  if (path != app::RenderPath::kNoCompositing) return;
  // Only the launched program's environment changes; this process keeps the variable.
  g_app_launch_context_unsetenv(context, app::kDisableCompositingVariable);
}

}  // namespace qm::host
