#include "ovrak/Clock.h"
#include "ovrak/app/RemoteServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ovrak {
namespace {

bool setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Longest line a client may send before it is dropped.
constexpr std::size_t kMaxLine = 1 << 20;

}  // namespace

RemoteServer::~RemoteServer() { close(); }

bool RemoteServer::open(int port) {
  close();
  error_.clear();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error_ = "port " + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (::listen(fd, 16) != 0 || !setNonBlocking(fd)) {
    error_ = "port " + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  port_ = port;
  return true;
}

void RemoteServer::close() {
  for (Client& c : clients_) ::close(c.fd);
  clients_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  port_ = 0;
}

void RemoteServer::poll() {
  if (listenFd_ < 0) return;
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    Client c;
    c.fd = fd;
    clients_.push_back(std::move(c));
    lastRequestNs_ = steadyNowNs();
  }
  char buf[4096];
  for (std::size_t i = 0; i < clients_.size();) {
    Client& c = clients_[i];
    bool drop = false;
    for (;;) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.pending.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) drop = true;
      break;
    }
    std::size_t cut = c.pending.rfind('\n');
    if (cut != std::string::npos) {
      lastRequestNs_ = steadyNowNs();
      c.pending.erase(0, cut + 1);
    }
    if (c.pending.size() > kMaxLine) drop = true;
    if (drop) {
      ::close(c.fd);
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace ovrak
