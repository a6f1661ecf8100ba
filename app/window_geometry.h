// Window geometry decisions: size-hint flags and validation of the raw
// window icon.
#pragma once

#include <cstdint>
#include <optional>

#include "app/config.h"

namespace qm::app {

// Which size limits the window manager is told about.
enum class SizeHint : unsigned { None = 0, Min = 1, Max = 2, MinMax = 3 };

struct SizeHints {
  SizeHint flags = SizeHint::None;
  int min_width = 0, min_height = 0;
  int max_width = 0, max_height = 0;
};

// A limit counts as configured when either of its dimensions is. A missing
// dimension of a configured limit is left open (0 for a minimum, the largest
// int for a maximum).
SizeHints size_hints_for(const WindowConfig& window);

// Row length in bytes of a tightly packed RGBA image.
int icon_row_length(int width);
// An icon is usable when width, height and row length are at least 1 and it
// holds at least row_length * (height - 1) + width * 4 bytes.
bool icon_is_valid(int width, int height, int row_length, std::size_t bytes);

}  // namespace qm::app
