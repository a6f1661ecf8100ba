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

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// What each of the program's own lines begins with: the part of the run it
// is about, then ": " (the load lines say "load started", "load committed:
// ADDRESS" and so on). Other programs and people read these lines, and
// the end-to-end tests wait on them, so a line keeps its prefix and a
// prefix is in this list: `build.log_prefixes` fails on a test that waits
// for a line beginning with anything else, and on a prefix here that no
// source of the program writes.
inline constexpr std::array<std::string_view, 33> kLogPrefixes = {
    "accessibility: ",
    "colour scheme: ",
    "context menu: ",
    "cookies and website data will not be kept: ",
    "download notice: ",
    "download: ",
    "drawing path: ",
    "dropped ",  // a command request with a wrong invoke key (a message)
    "file drop: ",
    "hand-over: ",
    "held scripts: ",
    "history: ",
    "load committed: ",
    "load failed: ",
    "load finished: ",
    "load redirected",
    "load started",
    "loading page style: ",
    "memory: ",
    "navigation: ",
    "network: ",
    "new window: ",
    "no application opened the ",  // a message, naming the scheme only
    "no place for download ",
    "page sandbox: ",
    "print: ",
    "recovery: ",
    "response: ",
    "single instance: ",
    "spell checking: ",
    "still frames: ",
    "window state: ",
    "window: ",
};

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
