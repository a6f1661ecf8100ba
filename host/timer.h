// A one-shot main-loop timeout that is removed when its owner goes.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace qm::host {

class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { stop(); }

  // Runs `on_expiry` once after `delay`, in place of whatever was pending.
  void start(std::chrono::milliseconds delay, std::function<void()> on_expiry,
             int priority = G_PRIORITY_DEFAULT) {
    stop();
    on_expiry_ = std::move(on_expiry);
    id_ = g_timeout_add_full(
        priority, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Timer*>(data);
          self->id_ = 0;
          // The callback may start the timer again.
          auto expired = std::move(self->on_expiry_);
          expired();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  void stop() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
  }

 private:
  guint id_ = 0;
  std::function<void()> on_expiry_;
};

}  // namespace qm::host
