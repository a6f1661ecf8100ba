// Files dragged over a webview from another program: the phases of a drag
// and the reports they give. The glue feeds GTK's four drag signals in and
// schedules the deferred leave when told to; everything else is decided here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

enum class DragPhase { kIdle, kHovering, kLeft };

struct DragPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const DragPosition&) const = default;
};

struct DragReport {
  enum class Kind { kEnter, kOver, kDrop, kLeave };
  Kind kind;
  std::vector<std::string> paths;  // Enter and drop only.
  DragPosition position;           // Enter, over and drop.
  bool operator==(const DragReport&) const = default;
};

class FileDragState {
 public:
  DragPhase phase() const { return phase_; }

  // "drag-motion": reports over while hovering; otherwise only records the
  // position. The signal stays unhandled so WebKit's own handling goes on.
  std::optional<DragReport> motion(DragPosition position);

  // "drag-data-received" with a list of URIs: the drag now hovers with these
  // files, reported at the last recorded position.
  DragReport uris_received(const std::vector<std::string>& uris);

  // "drag-leave": true when the glue must schedule the deferred leave. GTK
  // sends a leave right before every drop, so the leave is only reported
  // when no drop has come by the time the deferred callback runs.
  bool leave();

  // The deferred callback of leave().
  std::optional<DragReport> deferred_leave();

  // "drag-drop": a drop report when this drag's files are ours to take (the
  // glue then finishes the drop and answers it handled); nullopt leaves the
  // drop to WebKit.
  std::optional<DragReport> drop(DragPosition position);

 private:
  DragPhase phase_ = DragPhase::kIdle;
  DragPosition position_;
  std::optional<std::vector<std::string>> paths_;
};

// A dropped address as a path: a leading "file://" removed and the rest
// percent-decoded. nullopt when the escapes are invalid or decode to a NUL.
std::optional<std::string> path_from_uri(std::string_view uri);

// path_from_uri for each entry of a URI list, leaving out what does not
// decode.
std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris);

}  // namespace qm::app
