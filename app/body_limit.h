// How much of a private-scheme request body the host reads, and in what
// steps.
//
// A page chooses the size of what it posts, so the body is read in chunks up
// to a fixed cap. The cap, 64 MiB, is far above anything the bridge sends
// (command arguments and raw byte payloads of a few megabytes at most) and
// low enough that the few copies a body goes through on its way to a
// command stay a few hundred megabytes at worst. A read never asks for more
// than one byte past the cap: that byte is how a body over the cap is known
// without buffering the rest of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::app {

inline constexpr std::size_t kMaxRequestBody = std::size_t{64} * 1024 * 1024;
// One read's worth: copied in well under a millisecond, so a read step never
// holds the main loop for anything close to a frame.
inline constexpr std::size_t kRequestBodyChunk = std::size_t{256} * 1024;

// The number of bytes to ask the next read for, with `have` bytes in:
// `buffer` at most, and never past the cap plus one byte.
std::size_t body_read_size(std::size_t have, std::size_t buffer, std::size_t cap = kMaxRequestBody);

enum class BodyProgress { More, Complete, TooLarge };

// Where the reading stands after a read gave `count` bytes (0: the end of
// the stream) and `have` bytes, those included, are in.
BodyProgress body_progress(std::size_t have, std::size_t count, std::size_t cap = kMaxRequestBody);

// The texts of the answers to a body that cannot be taken.
std::string body_too_large_text(std::size_t cap = kMaxRequestBody);
std::string body_read_error_text(std::string_view reason);

}  // namespace qm::app
