// The drawing path of this run: what the machine offers (a GPU render node
// or not) and the user's WebKit variables, read once at start, before the
// first web context is made; and applying it to a webview's settings.
#pragma once

#include <webkit2/webkit2.h>

#include "app/render_path.h"

namespace qm::host {

// Whether /dev/dri holds a render node this user may open. A node the user
// may not open is no help: Mesa then renders in software as well.
bool has_render_node(const char* directory = "/dev/dri");

// The drawing path for this machine and environment.
app::RenderPath machine_render_path();

// Turns accelerated compositing off in `settings` for kNoCompositing, and
// leaves them as WebKit made them otherwise.
void apply_render_path(WebKitSettings* settings, app::RenderPath path);

}  // namespace qm::host
