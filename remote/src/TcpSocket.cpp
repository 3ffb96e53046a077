#include "ovrak/remote/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovrak {
namespace {

bool tcpSetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The platform's words for the last socket error, with its code.
std::string tcpErrorText() {
  const int e = errno;
  return std::string(std::strerror(e)) + " (errno " + std::to_string(e) + ")";
}

bool tcpWouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : inBuffer(std::move(other.inBuffer)),
      outBuffer(std::move(other.outBuffer)),
      sentOffset(other.sentOffset),
      peerClosed(other.peerClosed),
      socket_(other.socket_) {
  other.inBuffer.clear();
  other.outBuffer.clear();
  other.sentOffset = 0;
  other.peerClosed = false;
  other.socket_ = -1;
}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this == &other) return *this;
  close();
  inBuffer = std::move(other.inBuffer);
  outBuffer = std::move(other.outBuffer);
  sentOffset = other.sentOffset;
  peerClosed = other.peerClosed;
  socket_ = other.socket_;
  other.inBuffer.clear();
  other.outBuffer.clear();
  other.sentOffset = 0;
  other.peerClosed = false;
  other.socket_ = -1;
  return *this;
}

TcpConnection::ReceiveResult TcpConnection::receive(std::uint64_t limit) {
  if (socket_ < 0) return ReceiveResult::Closed;
  char buf[4096];
  while (true) {
    const ssize_t n = ::recv(socket_, buf, sizeof buf, 0);
    if (n > 0) {
      inBuffer.append(buf, static_cast<std::size_t>(n));
      if (inBuffer.size() > limit) return ReceiveResult::OverLimit;
      continue;
    }
    if (n == 0) {
      peerClosed = true;
      return ReceiveResult::Ok;
    }
    if (tcpWouldBlock()) return ReceiveResult::Ok;
    close();
    return ReceiveResult::Closed;
  }
}

bool TcpConnection::flush() {
  while (socket_ >= 0 && sentOffset < outBuffer.size()) {
    const ssize_t n = ::send(socket_, outBuffer.data() + sentOffset, outBuffer.size() - sentOffset, MSG_NOSIGNAL);
    if (n > 0) {
      sentOffset += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && tcpWouldBlock()) return true;
    close();
    return false;
  }
  outBuffer.clear();
  sentOffset = 0;
  return socket_ >= 0;
}

bool TcpConnection::send(std::string_view bytes, std::uint64_t backlogLimit) {
  if (socket_ < 0) return false;
  if (unsent() > backlogLimit) {
    close();
    return false;
  }
  outBuffer.append(bytes);
  return flush();
}

void TcpConnection::close() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

bool TcpListener::open(int port, std::string& error) {
  if (socket_ >= 0) return true;
  if (port < 0 || port > 65535) {
    error = "port " + std::to_string(port) + " out of range";
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "socket failed: " + tcpErrorText();
    return false;
  }
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    error = "bind " + std::to_string(port) + " failed: " + tcpErrorText();
  else if (::listen(fd, 8) != 0)
    error = "listen failed: " + tcpErrorText();
  else if (!tcpSetNonBlocking(fd))
    error = "non-blocking failed: " + tcpErrorText();
  else {
    port_ = port;
    if (port == 0) {
      socklen_t len = sizeof addr;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_ = ntohs(addr.sin_port);
    }
    socket_ = fd;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ >= 0) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = fd;
      if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(epoll_);
        epoll_ = -1;
      }
    }
    polled_ = false;
    knocked_ = true;
    return true;
  }
  ::close(fd);
  return false;
}

std::optional<TcpConnection> TcpListener::accept() {
  if (socket_ < 0) return std::nullopt;
  if (!knocked_) return std::nullopt;
  const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    if (polled_) knocked_ = false;  // until the next poll says otherwise
    return std::nullopt;
  }
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  if (epoll_ >= 0) {
    // Level-triggered: a connection stays ready until its bytes (or its end) are read.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);  // closing the socket removes it again
  }
  // What a new client sent before this step is read in this step too.
  if (readyCount_ < kReadyCapacity)
    ready_[std::size_t(readyCount_++)] = fd;
  else
    overflow_ = true;
  return TcpConnection(fd);
}

void TcpListener::pollReady() {
  if (socket_ < 0 || epoll_ < 0) return;
  std::array<epoll_event, kReadyCapacity> events;
  const int n = ::epoll_wait(epoll_, events.data(), kReadyCapacity, 0);
  polled_ = true;
  knocked_ = false;
  readyCount_ = 0;
  // More ready than we can list (or a failed wait): everyone may read this time.
  overflow_ = n < 0 || n >= kReadyCapacity;
  if (overflow_) {
    knocked_ = true;
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (events[std::size_t(i)].data.fd == socket_)
      knocked_ = true;
    else
      ready_[std::size_t(readyCount_++)] = events[std::size_t(i)].data.fd;
  }
}

bool TcpListener::mayRead(const TcpConnection& c) const {
  if (!polled_ || overflow_) return true;
  for (int i = 0; i < readyCount_; ++i)
    if (ready_[std::size_t(i)] == c.fd()) return true;
  return false;
}

void TcpListener::close() {
  if (epoll_ >= 0) ::close(epoll_);
  epoll_ = -1;
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  port_ = 0;
  polled_ = false;
  knocked_ = true;
  overflow_ = false;
  readyCount_ = 0;
}

}  // namespace ovrak
