/*
 * Keeps the number of waiting requests in one atomic, raised by taking a slot and lowered by
 * releasing it, so a slot must not outlive its WaitingRequests.
 */
#include "app/waiting_requests.h"

namespace qm::app {

WaitingSlot::WaitingSlot(WaitingSlot&& other) noexcept : owner_(other.owner_) {
  other.owner_ = nullptr;
}

WaitingSlot& WaitingSlot::operator=(WaitingSlot&& other) noexcept {
  if (this != &other) {
    // Without this, the place already held would stay counted for good.
    release();
    owner_ = other.owner_;
    other.owner_ = nullptr;
  }
  return *this;
}

void WaitingSlot::release() noexcept {
  if (owner_ == nullptr) return;
  owner_->waiting_.fetch_sub(1);
  owner_ = nullptr;
}

std::optional<WaitingSlot> WaitingRequests::take() noexcept {
  std::size_t now = waiting_.load();
  do {
    // A failed exchange reloads `now`, so the limit is tested again on the fresh count.
    if (now >= limit_) return std::nullopt;
  } while (!waiting_.compare_exchange_weak(now, now + 1));
  return WaitingSlot(this);
}

std::string too_many_waiting_text(std::size_t limit) {
  return "too many requests are waiting for an answer (at most " + std::to_string(limit) +
         " at once); try again once one has been answered";
}

}  // namespace qm::app
