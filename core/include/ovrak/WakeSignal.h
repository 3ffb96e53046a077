#pragma once
// Wakes a thread that waits for work. Any thread raises it after it hands the
// waiter something; the waiter sleeps until it is raised, one of a few file
// descriptors becomes readable, or a deadline passes. A raise that comes while
// nobody waits makes the next wait return at once.
#include <atomic>
#include <cstdint>
#include <span>

namespace ovrak {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Any thread. Only the first raise after a wait costs a system call.
  void raise();
  // One thread at a time. Waits until the steady clock reaches `deadlineNs`, a
  // raise, or input on one of `fds`; true when it returned before the deadline.
  bool waitUntil(std::int64_t deadlineNs, std::span<const int> fds = {});
  bool raised() const { return raised_.load(std::memory_order_relaxed); }

 private:
  int fd_ = -1;  // eventfd; -1 when none could be made (the wait is then a plain sleep)
  std::atomic<bool> raised_{false};
};

}  // namespace ovrak
