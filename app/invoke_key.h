// The per-run invoke key: 16 bytes from the operating system's random source,
// written as 20 characters of Z85. Every command request a page sends must
// carry it; only the invoke script knows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/result.h"

namespace qm::app {

// Z85 (ZeroMQ RFC 32): each group of four bytes, read as a big-endian 32-bit
// number, becomes five characters, most significant digit first. The length
// of `bytes` must be a multiple of four.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// Draws 16 bytes with getrandom(2) and encodes them. Fails only when the
// random source does.
Result<std::string> make_invoke_key();

}  // namespace qm::app
