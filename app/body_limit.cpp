#include "app/body_limit.h"

#include <algorithm>

namespace qm::app {

std::size_t body_read_size(std::size_t have, std::size_t buffer, std::size_t cap) {
  if (have > cap) return 0;
  return std::min(buffer, cap - have + 1);
}

BodyProgress body_progress(std::size_t have, std::size_t count, std::size_t cap) {
  if (have > cap) return BodyProgress::TooLarge;
  return count == 0 ? BodyProgress::Complete : BodyProgress::More;
}

std::optional<std::size_t> announced_body_length(std::string_view content_length, std::size_t cap) {
  if (content_length.empty()) return std::nullopt;
  std::size_t value = 0;
  for (char c : content_length) {
    if (c < '0' || c > '9') return std::nullopt;
    // Past the cap the exact number no longer matters.
    if (value <= cap) value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return std::min(value, cap + 1);
}

std::string body_too_large_text(std::size_t cap) {
  if (cap % (1024 * 1024) == 0)
    return "request body is larger than " + std::to_string(cap / (1024 * 1024)) + " MiB";
  return "request body is larger than " + std::to_string(cap) + " bytes";
}

std::string body_read_error_text(std::string_view reason) {
  return "could not read the request body: " + std::string(reason);
}

}  // namespace qm::app
