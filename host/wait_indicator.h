// The window's sign of life while a page waits for its server: a GTK
// spinner over the webview, drawn by the program, so it turns whatever
// WebKit paints (WebKit paints no frame of a page it is navigating away
// from, and the loading page's own spinner stands still meanwhile).
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>

#include "app/load_recovery.h"
#include "app/signal.h"
#include "host/timer.h"

namespace qm::host {

class WaitIndicator {
 public:
  // Adds the spinner to `overlay`, hidden, above its child. It lets every
  // press through to the child and never takes the focus. A wait shows it
  // after `shown_after`.
  static std::unique_ptr<WaitIndicator> attach(
      GtkOverlay* overlay, std::chrono::milliseconds shown_after = app::kServerWaitShownAfter);
  WaitIndicator(const WaitIndicator&) = delete;
  WaitIndicator& operator=(const WaitIndicator&) = delete;

  // A wait began (shown after the delay) or ended (hidden at once).
  void set_waiting(bool waiting);

  // The widget over the view; null once the window has gone.
  GtkWidget* widget() const { return card_; }

 private:
  WaitIndicator(GtkOverlay* overlay, std::chrono::milliseconds shown_after);
  void show(bool shown);

  GtkWidget* card_ = nullptr;     // owned by the overlay
  GtkWidget* spinner_ = nullptr;  // owned by card_
  std::chrono::milliseconds shown_after_;
  bool waiting_ = false;
  Timer delay_;
  Connection destroyed_;
};

}  // namespace qm::host
