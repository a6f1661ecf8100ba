// The window's size and maximized flag, kept between runs in a small file
// the program writes for itself under the user's state directory. The file
// is the program's own, but anything may have replaced it, so reading it
// trusts nothing: a link, a FIFO, a huge or broken file is ignored and the
// window opens as on a first start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qm::app {

struct SavedWindowState {
  // The size the user gave the window while it was neither maximized nor
  // fullscreen, in logical pixels: un-maximizing returns to it.
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const SavedWindowState&) const = default;
};

// The version the file says it is in; a file of another version is ignored.
inline constexpr int kWindowStateVersion = 1;
// A file larger than this is not read at all.
inline constexpr std::size_t kWindowStateFileLimit = 4096;
// The largest width or height taken from the file. X11 windows cannot be
// larger, and nothing real comes near it.
inline constexpr int kWindowStateDimensionLimit = 32767;
// The file's name inside the program's own state directory.
inline constexpr const char* kWindowStateFileName = "window-state";

// The file's text for `state`.
std::string format_window_state(const SavedWindowState& state);

// The state in `text`, or an error saying why it is not usable: not a key
// file, another version, a missing key, a size that is not a whole number
// from 1 to kWindowStateDimensionLimit, a maximized flag that is not a
// boolean.
Result<SavedWindowState> parse_window_state(std::string_view text);

// The program's state directory: `state_home` joined with `identifier`.
std::string window_state_directory(std::string_view state_home, std::string_view identifier);

// The state file's path in `directory`.
std::string window_state_file(std::string_view directory);

// Reads and parses the file at `path`. It is opened without following a
// link and without blocking, and only a regular file of at most
// kWindowStateFileLimit bytes is read. The error says why nothing came of it
// (ENOENT's text for a missing file).
Result<SavedWindowState> read_window_state_file(const std::string& path);

// Writes `state` to kWindowStateFileName in `directory`, which is made
// (readable by its owner only, parents too) when it is missing. The text
// goes to a new temporary file in the directory that then replaces the old
// file by a rename, so a reader sees the old file or the new one, never a
// part, and a link put in the file's place is replaced, not written
// through. A directory that is itself a link is refused.
Result<void> write_window_state_file(const std::string& directory, const SavedWindowState& state);

}  // namespace qm::app
