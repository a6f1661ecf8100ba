#include "app/log.h"

#include <glib.h>

#include <cstdio>
#include <exception>

#include "app/glib_ptr.h"

namespace qm {

std::string log_text(std::string_view text, std::size_t limit) {
  if (text.empty()) return {};
  // Given the length, g_utf8_make_valid reads past a NUL and replaces it as
  // an invalid byte, so the result is one C string holding the whole text.
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  const std::string_view whole(valid.get());
  std::string line;
  for (std::size_t at = 0; at < whole.size();) {
    const auto byte = static_cast<unsigned char>(whole[at]);
    std::string piece;
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      piece = escaped;
      ++at;
    } else {
      std::size_t end = at + 1;
      while (end < whole.size() && (static_cast<unsigned char>(whole[end]) & 0xc0) == 0x80) ++end;
      piece = whole.substr(at, end - at);
      at = end;
    }
    if (line.size() + piece.size() > limit) return line + "…";
    line += piece;
  }
  return line;
}

void warn_current_exception(const char* what) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    g_warning("%s failed: %s", what, e.what());
  } catch (...) {
    g_warning("%s failed", what);
  }
}

}  // namespace qm
