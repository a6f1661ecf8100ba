// Files dragged onto a webview from another program are taken by the host:
// the page never receives a drop of them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "app/file_drag.h"
#include "app/signal.h"

namespace qm::host {

class FileDrop {
 public:
  // Connects the four drag signals of `view`. The returned object owns the
  // drag state and the handlers; destroying it disconnects them and drops
  // a pending deferred leave. Its handlers point at it, so it stays where
  // it was made. The drag reports reach no page in this program: a drop of
  // our files is always taken as handled.
  static std::unique_ptr<FileDrop> attach(WebKitWebView* view);
  ~FileDrop();
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

 private:
  explicit FileDrop(WebKitWebView* view);
  void schedule_deferred_leave();
  void run_deferred_leave(guint id);

  app::FileDragState state_;
  // The idle sources of deferred leaves not yet run.
  std::vector<guint> pending_;
  std::vector<Connection> connections_;
};

}  // namespace qm::host
