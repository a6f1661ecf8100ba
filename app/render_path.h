// How pages are drawn: WebKit's default (accelerated compositing, through
// the GPU when there is one), or without accelerated compositing on a
// machine that would composite through a software rasteriser anyway.
#pragma once

#include <optional>
#include <string_view>

namespace qm::app {

// WebKit's variables that choose or repair its drawing path. Whichever the
// user sets, the program leaves the path to WebKit and the user.
inline constexpr const char* kDisableCompositingVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";
inline constexpr const char* kForceCompositingVariable = "WEBKIT_FORCE_COMPOSITING_MODE";
inline constexpr const char* kDisableDmabufVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
inline constexpr const char* kSkiaCpuVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// What start-up found: whether the machine has a GPU render node this user
// can open, and the values of WebKit's variables (nullopt when unset).
struct RenderPathInputs {
  bool render_node = false;
  std::optional<std::string_view> disable_compositing = std::nullopt;
  std::optional<std::string_view> force_compositing = std::nullopt;
  std::optional<std::string_view> disable_dmabuf = std::nullopt;
  std::optional<std::string_view> skia_cpu = std::nullopt;
};

enum class RenderPath {
  kWebKitDefault,  // Leave WebKit's settings as they are.
  kNoCompositing,  // Draw pages without accelerated compositing.
};

// WebKit's reading of its own switches: a variable is on when it is set to
// anything but "0"; the empty value counts as on.
bool webkit_switch_on(std::optional<std::string_view> value);

// Whether a name in /dev/dri is a DRM render node ("renderD" and digits,
// as in "renderD128"). card* nodes are display controllers and are also
// present on machines that render in software (virtual displays, simpledrm).
bool is_render_node_name(std::string_view name);

// The drawing path for this run.
//
// Without a render node Mesa composites in software (llvmpipe), which
// costs more than it saves: the first rasterisation of a page alone takes
// a few hundred milliseconds, and the tree holds about 50 MiB more, so
// pages are drawn without accelerated compositing there. A machine with a
// render node keeps WebKit's path.
//
// The user's own setting wins. WEBKIT_DISABLE_COMPOSITING_MODE decides by
// being present at all: WebKit turns compositing off for any value but
// "0", and "0" is how a user keeps compositing on a machine without a GPU
// (for 3D transforms, say). The other variables count when WebKit reads
// them as on: each picks a drawing path of its own (compositing forced,
// painted on the CPU, or, under X11, without the DMA-BUF renderer no
// compositing at all), which the program does not override.
RenderPath choose_render_path(const RenderPathInputs& inputs);

}  // namespace qm::app
