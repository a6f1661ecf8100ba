/*
 * Pairs GTK's leave and drop signals so that a drag ends in one report, not two. leave() parks the
 * drag in kLeft, and whichever of drop() and deferred_leave() runs first returns it to kIdle,
 * which makes the other give nullopt. The file list arrives as URIs and is stored decoded for a
 * later drop.
 */
#include "app/file_drag.h"

#include <glib.h>

#include "app/glib_ptr.h"

namespace qm::app {

std::optional<DragReport> FileDragState::motion(DragPosition position) {
  // Recorded in every phase, because uris_received() is given no position and reports this one.
  position_ = position;
  if (phase_ != DragPhase::kHovering) return std::nullopt;
  return DragReport{DragReport::Kind::kOver, {}, position};
}

DragReport FileDragState::uris_received(const std::vector<std::string>& uris) {
  phase_ = DragPhase::kHovering;
  paths_ = paths_from_uris(uris);
  return DragReport{DragReport::Kind::kEnter, *paths_, position_};
}

bool FileDragState::leave() {
  if (phase_ == DragPhase::kIdle) return false;
  phase_ = DragPhase::kLeft;
  return true;
}

std::optional<DragReport> FileDragState::deferred_leave() {
  if (phase_ != DragPhase::kLeft) return std::nullopt;
  phase_ = DragPhase::kIdle;
  return DragReport{DragReport::Kind::kLeave, {}, {}};
}

std::optional<DragReport> FileDragState::drop(DragPosition position) {
  if (phase_ != DragPhase::kLeft || !paths_) return std::nullopt;
  std::vector<std::string> paths = std::move(*paths_);
  // Moving from the vector leaves the optional engaged, so it is emptied explicitly.
  paths_.reset();
  phase_ = DragPhase::kIdle;
  return DragReport{DragReport::Kind::kDrop, std::move(paths), position};
}

std::optional<std::string> path_from_uri(std::string_view uri) {
  constexpr std::string_view kFileScheme = "file://";
  if (uri.starts_with(kFileScheme)) uri.remove_prefix(kFileScheme.size());
  std::string text(uri);
  GCharPtr decoded(g_uri_unescape_string(text.c_str(), nullptr));
  if (!decoded) return std::nullopt;
  return std::string(decoded.get());
}

std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    if (auto path = path_from_uri(uri)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace qm::app
