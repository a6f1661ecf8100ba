// Semantic versions (semver.org 2.0.0): major.minor.patch with optional
// pre-release and build metadata.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qm::app {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // empty when there is no pre-release part
  std::string build;  // empty when there is no build metadata
  bool operator==(const SemVer&) const = default;
};

Result<SemVer> parse_semver(std::string_view text);

}  // namespace qm::app
