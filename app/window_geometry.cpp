/*
 * Pure calculations for a window's size limits, opening size and icon buffer; they share no state
 * and call no toolkit. Configured limits arrive as optional doubles and leave as ints through one
 * rounding helper, while the opening size is fitted first to the work area and then to the
 * minimum.
 */
#include "app/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::app {
namespace {

template <typename T>
T round_clamp(double value) {
  // NaN fails both comparisons below, and casting it or an out-of-range double to an integer is
  // undefined, so the cast comes last.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

int to_int_limit(double value) {
  return round_clamp<std::int32_t>(value);
}

}  // namespace

SizeHints size_hints_for(const WindowConfig& window) {
  SizeHints hints;
  const bool has_min = window.minWidth || window.minHeight;
  const bool has_max = window.maxWidth || window.maxHeight;
  if (has_min) {
    hints.min_width = to_int_limit(window.minWidth.value_or(0));
    hints.min_height = to_int_limit(window.minHeight.value_or(0));
  }
  if (has_max) {
    // One limit alone still fills both dimensions: a maxWidth of 800 gives 800 by 2147483647 with
    // flag bit 2, leaving the height unbounded.
    constexpr int open = std::numeric_limits<std::int32_t>::max();
    hints.max_width = window.maxWidth ? to_int_limit(*window.maxWidth) : open;
    hints.max_height = window.maxHeight ? to_int_limit(*window.maxHeight) : open;
  }
  hints.flags = static_cast<SizeHint>((has_min ? 1u : 0u) | (has_max ? 2u : 0u));
  return hints;
}

WindowSize content_area(WindowSize work_area, const FrameExtents& frame) {
  return {std::max(1, work_area.width - frame.left - frame.right),
          std::max(1, work_area.height - frame.top - frame.bottom)};
}

OpeningGeometry opening_geometry(WindowSize configured, WindowSize minimum,
                                 const std::optional<SavedWindowState>& restored,
                                 const std::optional<WindowSize>& work_area) {
  OpeningGeometry geometry;
  geometry.size = restored ? WindowSize{restored->width, restored->height} : configured;
  geometry.minimum = minimum;
  geometry.maximize = restored && restored->maximized;
  // A monitor that reports no usable area does not limit the window.
  if (work_area && work_area->width > 0 && work_area->height > 0) {
    // The minimum is capped before it is applied below, otherwise it would push the window past
    // the work area: with width 1200, minimum 1000 and area 800, both become 800.
    geometry.minimum.width = std::min(geometry.minimum.width, work_area->width);
    geometry.minimum.height = std::min(geometry.minimum.height, work_area->height);
    geometry.size.width = std::min(geometry.size.width, work_area->width);
    geometry.size.height = std::min(geometry.size.height, work_area->height);
  }
  geometry.size.width = std::max({geometry.size.width, geometry.minimum.width, 1});
  geometry.size.height = std::max({geometry.size.height, geometry.minimum.height, 1});
  return geometry;
}

int icon_row_length(int width) {
  return width * 4;
}

bool icon_is_valid(int width, int height, int row_length, std::size_t bytes) {
  if (width < 1 || height < 1 || row_length < 1) return false;
  // The last row needs no padding: width 2, height 3 and row length 12 need 12 * 2 + 8 = 32 bytes,
  // not 36.
  const std::size_t needed =
      static_cast<std::size_t>(row_length) * (height - 1) + static_cast<std::size_t>(width) * 4;
  return bytes >= needed;
}

}  // namespace qm::app
