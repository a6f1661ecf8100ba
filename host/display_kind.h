// Which kind of display GDK opened: X11, Wayland, or another backend GTK 3
// has. GDK names each backend's display type, and the type's name is what
// tells them apart without linking the backends' own headers.
#pragma once

#include <gdk/gdk.h>

#include <cstring>
#include <optional>

namespace qm::host {

enum class DisplayKind { X11, Wayland, Other };

// Nothing for no display, or for a display type GTK 3 does not have.
inline std::optional<DisplayKind> display_kind_of(GdkDisplay* display) {
  if (display == nullptr) return std::nullopt;
  const char* type = G_OBJECT_TYPE_NAME(display);
  if (std::strcmp(type, "GdkX11Display") == 0) return DisplayKind::X11;
  if (std::strcmp(type, "GdkWaylandDisplay") == 0) return DisplayKind::Wayland;
  for (const char* known : {"GdkBroadwayDisplay", "GdkWin32Display", "GdkQuartzDisplay"})
    if (std::strcmp(type, known) == 0) return DisplayKind::Other;
  return std::nullopt;
}

}  // namespace qm::host
