// Feeds arbitrary raw paths to the local content scheme's path resolver. The
// resolved path and every lookup key must be valid UTF-8.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/local_content.h"

namespace {

// UTF-8 validity with NUL allowed (g_utf8_validate_len refuses NUL bytes).
bool valid_utf8(std::string_view text) {
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t nul = text.find('\0', start);
    std::string_view part = text.substr(start, nul == std::string_view::npos ? nul : nul - start);
    if (!g_utf8_validate_len(part.data(), part.size(), nullptr)) return false;
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  std::string path = qm::app::resolve_request_path(raw);
  if (!valid_utf8(path)) __builtin_trap();
  for (const std::string& key : qm::app::lookup_candidates(path)) {
    if (!valid_utf8(key)) __builtin_trap();
  }
  std::string repaired = qm::app::repair_utf8(raw);
  if (!valid_utf8(repaired)) __builtin_trap();
  return 0;
}
