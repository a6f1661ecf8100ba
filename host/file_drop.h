// Files dragged onto a webview from another program are taken by the host:
// the page never receives a drop of them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "app/file_drag.h"

namespace qm::host {

class FileDrop {
 public:
  // The drag state of one view, whose webview hands it the view's four
  // drag signals. Destroying it drops a pending deferred leave. The drag
  // reports reach no page in this program: a drop of our files is always
  // taken as handled.
  FileDrop() = default;
  ~FileDrop();
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

  // "drag-motion": WebKit's own drag handling goes on.
  void motion(gint x, gint y);
  // "drag-data-received".
  void data_received(GtkSelectionData* data, guint info);
  // "drag-leave".
  void leave();
  // "drag-drop": TRUE when the drop is taken (WebKit's own handler, which
  // would give the page the files, does not run).
  gboolean drop(GdkDragContext* context, gint x, gint y, guint time);

 private:
  void schedule_deferred_leave();
  void run_deferred_leave(guint id);

  app::FileDragState state_;
  // The idle sources of deferred leaves not yet run.
  std::vector<guint> pending_;
};

}  // namespace qm::host
