// A script placed into pages at document start.
#pragma once

#include <string>

namespace qm::bridge {

struct PageScript {
  std::string text;
  bool main_frame_only = true;  // false: injected into every frame
};

}  // namespace qm::bridge
