// The drawing path of this run: what the machine offers (a GPU render node
// or not) and the user's WebKit variables, read once at start, before the
// first web context is made; and putting it where WebKit reads it.
#pragma once

#include <webkit2/webkit2.h>

#include "app/render_path.h"

namespace qm::host {

// Whether /dev/dri holds a render node this user may open. A node the user
// may not open is no help: Mesa then renders in software as well.
bool has_render_node(const char* directory = "/dev/dri");

// WebKit's drawing variables as they stand in the environment now
// (render_node is left false).
app::RenderPathInputs webkit_drawing_variables();

// The drawing path for this machine and environment.
app::RenderPath machine_render_path();

// For kNoCompositing, sets WEBKIT_DISABLE_COMPOSITING_MODE=1 in the
// program's environment, where WebKit reads it for the UI process and every
// web process; otherwise changes nothing. WebKit's per-view setting
// (webkit_settings_set_hardware_acceleration_policy) draws pages the same
// way, but leaves the UI process preparing its EGL display while the web
// context is made, before the first web process is started: about 100 ms
// on the start's critical path where the variable lets that preparation
// run while the web process starts. It changes the environment, so it must
// run before any other thread does.
void apply_render_path(app::RenderPath path);

// Takes out of `context` the variable apply_render_path set, so that a
// program launched for the user (a mail client for a mailto: link) draws
// as it would have without this one. A variable the user set stays.
void keep_render_path_from(GAppLaunchContext* context, app::RenderPath path);

}  // namespace qm::host
