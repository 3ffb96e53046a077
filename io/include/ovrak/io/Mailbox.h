#pragma once
// Hand-over between an I/O thread and the application thread. Each holder has
// its own mutex, held only for one move.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ovrak::io {

// The newest value of one kind: posting replaces a value not yet taken.
template <class T>
class Mailbox {
 public:
  void post(T value) {
    std::optional<T> old;  // the replaced value dies outside the lock
    {
      std::lock_guard lock(mutex_);
      if (slot_) old.swap(slot_);
      slot_.emplace(std::move(value));
    }
  }
  std::optional<T> take() {
    std::optional<T> out;
    std::lock_guard lock(mutex_);
    out.swap(slot_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::optional<T> slot_;
};

// Records in arrival order, drained whole. A std::vector store keeps its
// storage across drains, so a steady stream of large records allocates nothing
// once warm (a deque frees its blocks on every clear).
template <class T, class Store = std::deque<T>>
class Queue {
 public:
  void push(T value) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(value));
  }
  // False (and nothing queued) when `limit` records already wait.
  bool pushBounded(T value, std::size_t limit) {
    std::lock_guard lock(mutex_);
    if (items_.size() >= limit) return false;
    items_.push_back(std::move(value));
    return true;
  }
  // Swaps the waiting records into `out` (cleared first), so a caller that
  // keeps `out` between drains hands its storage back to the queue.
  void drainInto(Store& out) {
    out.clear();
    std::lock_guard lock(mutex_);
    out.swap(items_);
  }
  std::vector<T> takeAll() {
    Store taken;
    drainInto(taken);
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  std::mutex mutex_;
  Store items_;
};

}  // namespace ovrak::io
