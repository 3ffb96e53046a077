#pragma once
// Loopback TCP for the tests of the program's servers: a port that was free a
// moment ago, a client that connects to one and reads without waiting, and
// the wait for a program's patch API to answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace ovrak::test {

// The lowest port of the kernel's ephemeral range (the source ports of
// outgoing connections); 32768 when it cannot be read.
inline int ephemeralPortFloor() {
  int low = 32768, high = 60999;
  if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 32768;
    std::fclose(f);
  }
  return low;
}

// A loopback port that was free a moment ago, below the ephemeral range: a
// client retrying its connect before the server listens is never handed the
// same port as its own source (and so never connects to itself). Picked at
// random by process, bind-tested, so tests running in parallel stay apart.
// SOCK_DGRAM tests a UDP port.
inline int freeLoopbackPort(int type = SOCK_STREAM) {
  const int top = ephemeralPortFloor();
  const int bottom = std::max(1024, top - 12000);
  static std::mt19937 pick(static_cast<std::uint32_t>(::getpid()) * 2654435761u ^
                           static_cast<std::uint32_t>(std::random_device{}()));
  for (int attempt = 0; attempt < 500 && top > bottom; ++attempt) {
    const int port = bottom + static_cast<int>(pick() % static_cast<std::uint32_t>(top - bottom));
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

// Connects to 127.0.0.1:port; `in` collects what arrived.
class LoopbackClient {
 public:
  explicit LoopbackClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~LoopbackClient() { ::close(fd_); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;
  bool connected() const { return connected_; }
  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void shutdownSending() { ::shutdown(fd_, SHUT_WR); }
  // Appends what is there without waiting; sets `closed` when the peer closed.
  void drain() {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) {
        if (n == 0) closed = true;
        return;
      }
      in.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::string in;
  bool closed = false;

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Waits until the patch API on `port` answers a real request (a `get` of a
// setting every tree has); a connect alone proves nothing about who answered.
// False at the deadline or as soon as `running` says the program ended.
inline bool awaitPatchApi(int port, const std::function<bool()>& running, double seconds = 30.0) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < deadline) {
    if (running && !running()) return false;
    LoopbackClient client(port);
    if (client.connected()) {
      client.send("get settings/lastRunVersion\n");
      const auto until = std::min(deadline, Clock::now() + std::chrono::seconds(5));
      while (Clock::now() < until && !client.closed) {
        client.drain();
        const std::size_t nl = client.in.find('\n');
        if (nl != std::string::npos) {
          if (client.in.compare(0, 4, "err ") != 0 && nl > 0) return true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// One line asked of the patch API on `port`: the first answer line, or what
// arrived within 10 s (empty when nothing did).
inline std::string askPatchApi(int port, const std::string& line) {
  LoopbackClient c(port);
  c.send(line + "\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && c.in.find('\n') == std::string::npos && !c.closed) {
    c.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return c.in.substr(0, c.in.find('\n'));
}

// Asks `line` until the answer satisfies `ok`; false after a minute or as soon
// as `running` says the program ended.
inline bool askPatchApiUntil(int port, const std::string& line, const std::function<bool(const std::string&)>& ok,
                             const std::function<bool()>& running) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && running()) {
    if (ok(askPatchApi(port, line))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace ovrak::test
