#pragma once
// Network helpers of the DMX tests. Nothing here sends beyond 127.0.0.0/8
// unless the test runs inside a network namespace of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace ovrak::test {

// A plain UDP receiver, written without the code under test.
class DmxReceiver {
 public:
  DmxReceiver(const std::string& address, int port, int receiveBuffer = 8 << 20) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~DmxReceiver() { ::close(fd_); }
  DmxReceiver(const DmxReceiver&) = delete;
  DmxReceiver& operator=(const DmxReceiver&) = delete;

  bool bound() const { return bound_; }
  int port() const { return port_; }
  int fd() const { return fd_; }

  // One datagram, or an empty vector after `timeoutMs` without one.
  std::vector<std::uint8_t> next(int timeoutMs = 5000, std::string* from = nullptr, int* fromPort = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    std::vector<std::uint8_t> data(2048);
    sockaddr_in src{};
    socklen_t len = sizeof src;
    const ssize_t n = ::recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&src), &len);
    if (n < 0) return {};
    data.resize(static_cast<std::size_t>(n));
    if (from) {
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &src.sin_addr, text, sizeof text);
      *from = text;
    }
    if (fromPort) *fromPort = ntohs(src.sin_port);
    return data;
  }
  // The first datagram for which `accept` holds, skipping others.
  std::vector<std::uint8_t> nextWhere(const std::function<bool(const std::vector<std::uint8_t>&)>& accept,
                                      int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      auto d = next(50);
      if (!d.empty() && accept(d)) return d;
    }
    return {};
  }
  bool sendTo(const std::string& address, int port, const std::vector<std::uint8_t>& data) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(data.size());
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool bound_ = false;
};

// Polls `done` every 2 ms for up to `seconds`; the generous bound only ends a
// broken test, it is not a timing assertion.
inline bool dmxWaitFor(const std::function<bool()>& done, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

inline bool dmxInOwnNetns() { return std::getenv("OVRAK_DMX_NETNS") != nullptr; }

// Runs the current test again inside a fresh network namespace (unprivileged
// `unshare -rn`) whose loopback carries broadcast and 239.0.0.0/8, so the
// defaults that would reach the LAN stay inside it. 0: passed; 77: unshare
// refused; anything else: failed.
inline int dmxRunInOwnNetns() {
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) return 77;
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return 77;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  const std::string command =
      "unshare -rn sh -c 'ip link set lo up multicast on && ip route add 239.0.0.0/8 dev lo && "
      "ip route add broadcast 255.255.255.255 dev lo && OVRAK_DMX_NETNS=1 exec \"$0\" --gtest_filter=\"$1\"' '" +
      std::string(exe) + "' '" + filter + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// At the top of a test that must not reach the LAN: runs it in its own
// namespace and ends the outer run.
#define OVRAK_DMX_IN_OWN_NETNS()                                                            \
  do {                                                                                      \
    if (!::ovrak::test::dmxInOwnNetns()) {                                                  \
      const int dmxNetnsResult = ::ovrak::test::dmxRunInOwnNetns();                         \
      if (dmxNetnsResult == 77) GTEST_SKIP() << "unshare -rn refused: no own network namespace"; \
      EXPECT_EQ(dmxNetnsResult, 0) << "the run inside the network namespace failed";        \
      return;                                                                               \
    }                                                                                       \
  } while (false)

}  // namespace ovrak::test
