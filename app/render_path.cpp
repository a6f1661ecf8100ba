/*
 * Chooses the drawing path purely from values the caller has gathered; it reads neither the
 * environment nor /dev/dri.
 */
#include "app/render_path.h"

namespace qm::app {

bool webkit_switch_on(std::optional<std::string_view> value) {
  return value.has_value() && *value != "0";
}

bool is_render_node_name(std::string_view name) {
  constexpr std::string_view kPrefix = "renderD";
  // A bare "renderD" must fail here, because the digit loop would have nothing to reject.
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) return false;
  for (const char c : name.substr(kPrefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

RenderPath choose_render_path(const RenderPathInputs& inputs) {
  if (inputs.disable_compositing.has_value()) return RenderPath::kWebKitDefault;
  // A "0" in these variables does not count, so the render node still decides.
  if (webkit_switch_on(inputs.force_compositing) || webkit_switch_on(inputs.disable_dmabuf) ||
      webkit_switch_on(inputs.skia_cpu))
    return RenderPath::kWebKitDefault;
  return inputs.render_node ? RenderPath::kWebKitDefault : RenderPath::kNoCompositing;
}

}  // namespace qm::app
