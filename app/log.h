// The program's own lines go through GLib's logging, under the log domain
// "quillmere" (G_LOG_DOMAIN, set by CMake for the program's libraries):
//
// - g_warning: a fault on the host's side that the user should see (a
//   handler that threw, website data that cannot be kept, a download with
//   nowhere to go).
// - g_message: what a page or the network caused and the user should see
//   all the same (a dropped command request, a link nobody opens). Never a
//   warning, so that G_DEBUG=fatal-warnings cannot let a page end the
//   program.
// - g_debug: the decisions of a run (loads, recovery, the hand-over,
//   downloads, ...), shown with G_MESSAGES_DEBUG=quillmere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Bytes of page-supplied text (an address, a file name) that one line
// carries at most.
inline constexpr std::size_t kLogTextLimit = 200;

// `text` as a page may have supplied it, made fit for one log line: invalid
// UTF-8 replaced, control characters written as \xNN so that no text can
// start a line of its own, and no more than `limit` bytes of it, cut at a
// character boundary and followed by "…" when cut.
std::string log_text(std::string_view text, std::size_t limit = kLogTextLimit);

// Warns that `what` failed with the exception being handled, naming its
// what() when it is a std::exception. Call it from a catch block only.
void warn_current_exception(const char* what) noexcept;

}  // namespace qm
