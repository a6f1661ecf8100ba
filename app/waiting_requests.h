// How many private-scheme requests may wait for their answer at once.
//
// WebKit keeps each private-scheme request, its whole body included, in this
// process until the request is finished, and a page chooses both the size of
// a body and how many requests it sends. A request finished by the handler
// that got it costs nothing once that handler returns; one that waits (for a
// command that answers later, say) pins its body for as long as it waits. So
// the program lets only a few wait at once, counted over every scheme and
// every page, and answers one beyond them at once, before any handler sees
// it.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace qm::app {

// Four: no handler of this program keeps a request past its own return, so
// the bound is never reached by what the program itself does, and four
// bodies of a page's choosing is the most a page can make the program hold
// (WebKit caps nothing, so each could be hundreds of megabytes).
inline constexpr std::size_t kMaxWaitingRequests = 4;

class WaitingRequests;

// One request's place among the waiting ones: taken when the request is
// handed to its handler, given back when the request is answered (or the
// slot is destroyed). Move-only; an empty slot holds no place.
class WaitingSlot {
 public:
  WaitingSlot() = default;
  WaitingSlot(WaitingSlot&& other) noexcept;
  WaitingSlot& operator=(WaitingSlot&& other) noexcept;
  WaitingSlot(const WaitingSlot&) = delete;
  WaitingSlot& operator=(const WaitingSlot&) = delete;
  ~WaitingSlot() { release(); }

  // Gives the place back; idempotent.
  void release() noexcept;
  bool holds() const noexcept { return owner_ != nullptr; }

 private:
  friend class WaitingRequests;
  explicit WaitingSlot(WaitingRequests* owner) : owner_(owner) {}
  WaitingRequests* owner_ = nullptr;
};

// The count of waiting requests. Slots may be taken and given back from any
// thread (an answer may come from another one).
class WaitingRequests {
 public:
  explicit WaitingRequests(std::size_t limit = kMaxWaitingRequests) : limit_(limit) {}
  WaitingRequests(const WaitingRequests&) = delete;
  WaitingRequests& operator=(const WaitingRequests&) = delete;

  // A slot, or nothing when `limit` requests are waiting already.
  std::optional<WaitingSlot> take() noexcept;
  std::size_t waiting() const noexcept { return waiting_.load(); }

 private:
  friend class WaitingSlot;
  const std::size_t limit_;
  std::atomic<std::size_t> waiting_{0};
};

// The text of the answer to a request beyond the bound.
std::string too_many_waiting_text(std::size_t limit = kMaxWaitingRequests);

}  // namespace qm::app
