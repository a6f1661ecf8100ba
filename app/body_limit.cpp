/*
 * Bounds each read and classifies its outcome against the same cap.
 */
#include "app/body_limit.h"

#include <algorithm>

namespace qm::app {

std::size_t body_read_size(std::size_t have, std::size_t buffer, std::size_t cap) {
  // Also keeps the unsigned subtraction below from wrapping.
  if (have > cap) return 0;
  // With a cap of 10 and 8 bytes in, this asks for at most 3.
  return std::min(buffer, cap - have + 1);
}

BodyProgress body_progress(std::size_t have, std::size_t count, std::size_t cap) {
  // Tested before the end of the stream, so an oversized body never counts as complete.
  if (have > cap) return BodyProgress::TooLarge;
  return count == 0 ? BodyProgress::Complete : BodyProgress::More;
}

std::string body_too_large_text(std::size_t cap) {
  if (cap % (std::size_t{1024} * 1024) == 0)
    return "request body is larger than " + std::to_string(cap / (std::size_t{1024} * 1024)) +
           " MiB";
  return "request body is larger than " + std::to_string(cap) + " bytes";
}

std::string body_read_error_text(std::string_view reason) {
  return "could not read the request body: " + std::string(reason);
}

}  // namespace qm::app
