// Requests that are held unanswered on purpose, kept per webview within a
// fixed count and a fixed number of body bytes.
//
// A command request with a wrong invoke key gets no answer that a page could
// learn from, so its reply is held here instead of being finished. Holding is
// not free: WebKit keeps each request with its body until it is finished. So
// each owner (a webview label) keeps at most `count` of them whose bodies
// together are at most `bytes`; parking one more lets the oldest go, and the
// caller finishes what it gets back with a transport failure. Every step
// costs the same however many requests came before: a push at the back and
// pops at the front of one owner's queue.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::app {

template <typename Reply>
class ParkedRequests {
 public:
  struct Limits {
    std::size_t count = 0;  // held at once, per owner
    std::size_t bytes = 0;  // their bodies together, per owner
  };

  explicit ParkedRequests(Limits limits) : limits_(limits) {}

  // Holds `reply`, whose request carried `bytes` of body, for `owner`.
  // Returns the replies let go to stay within the limits, oldest first; the
  // new one is among them only when its own body is over the byte limit.
  std::vector<Reply> park(std::string_view owner, Reply reply, std::size_t bytes) {
    auto found = queues_.find(owner);
    if (found == queues_.end()) found = queues_.emplace(std::string(owner), Queue{}).first;
    Queue& queue = found->second;
    queue.entries.push_back(Entry{std::move(reply), bytes});
    queue.bytes += bytes;
    std::vector<Reply> released;
    while (!queue.entries.empty() &&
           (queue.entries.size() > limits_.count || queue.bytes > limits_.bytes)) {
      queue.bytes -= queue.entries.front().bytes;
      released.push_back(std::move(queue.entries.front().reply));
      queue.entries.pop_front();
    }
    if (queue.entries.empty()) queues_.erase(found);
    return released;
  }

  // Takes out every reply `owner` holds, oldest first.
  std::vector<Reply> release(std::string_view owner) {
    std::vector<Reply> released;
    auto found = queues_.find(owner);
    if (found == queues_.end()) return released;
    released.reserve(found->second.entries.size());
    for (Entry& entry : found->second.entries) released.push_back(std::move(entry.reply));
    queues_.erase(found);
    return released;
  }

  std::size_t count(std::string_view owner) const {
    auto found = queues_.find(owner);
    return found == queues_.end() ? 0 : found->second.entries.size();
  }

  std::size_t bytes(std::string_view owner) const {
    auto found = queues_.find(owner);
    return found == queues_.end() ? 0 : found->second.bytes;
  }

 private:
  struct Entry {
    Reply reply;
    std::size_t bytes;
  };
  struct Queue {
    std::deque<Entry> entries;
    std::size_t bytes = 0;
  };

  Limits limits_;
  std::map<std::string, Queue, std::less<>> queues_;
};

}  // namespace qm::app
