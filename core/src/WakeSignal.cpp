#include "ovrak/WakeSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "ovrak/Clock.h"

namespace ovrak {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::raise() {
  if (raised_.exchange(true)) return;  // a write since the last wait is still pending
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeSignal::waitUntil(std::int64_t deadlineNs, std::span<const int> fds) {
  constexpr std::size_t kMaxFds = 64;
  std::array<pollfd, kMaxFds + 1> set{};
  nfds_t n = 0;
  if (fd_ >= 0) set[n++] = pollfd{fd_, POLLIN, 0};
  for (int fd : fds)
    if (fd >= 0 && n < set.size()) set[n++] = pollfd{fd, POLLIN, 0};

  bool early = false;
  for (;;) {
    if (raised_.load()) {
      early = true;
      break;
    }
    const std::int64_t left = deadlineNs - steadyNowNs();
    if (left <= 0) break;
    const timespec ts{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
    const int ready = ::ppoll(set.data(), n, &ts, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      sleepWholeMillisUntil(deadlineNs);  // no usable descriptors: a plain sleep
      break;
    }
    if (ready == 0) break;
    bool input = false;
    for (nfds_t i = 0; i < n; ++i) {
      if (set[i].revents & (POLLIN | POLLHUP)) input = true;
      else if (set[i].revents & (POLLNVAL | POLLERR)) set[i].fd = -1;  // a closed descriptor: wait on the rest
    }
    if (input) {
      early = true;
      break;
    }
  }
  // Clear before draining: a raise after this point writes again and wakes the next wait.
  raised_.store(false);
  if (fd_ >= 0) {
    std::uint64_t count = 0;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
  return early;
}

}  // namespace ovrak
