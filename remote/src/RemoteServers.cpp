#include "ovrak/remote/RemoteServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace ovrak {
namespace {

bool setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The platform's words for the last socket error, with its code.
std::string listenErrorText() {
  const int e = errno;
  return std::string(std::strerror(e)) + " (errno " + std::to_string(e) + ")";
}

// Opens a non-blocking listener on 127.0.0.1:port; -1 and `error` when it cannot.
int openLoopbackListener(int port, std::string& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "socket failed: " + listenErrorText();
    return -1;
  }
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    error = "bind " + std::to_string(port) + " failed: " + listenErrorText();
  else if (::listen(fd, 8) != 0)
    error = "listen failed: " + listenErrorText();
  else if (!setNonBlocking(fd))
    error = "non-blocking failed: " + listenErrorText();
  else
    return fd;
  ::close(fd);
  return -1;
}

}  // namespace

RemoteServer::~RemoteServer() { close(); }

bool RemoteServer::open(int port) {
  if (listenFd_ >= 0) return true;
  if (port < 1 || port > 65535) {
    std::cerr << "ovrak: " << name_ << " port " << port << " out of range" << std::endl;
    error_ = "port " + std::to_string(port) + " out of range";
    return false;
  }
  error_.clear();
  std::string error;
  const int fd = openLoopbackListener(port, error);
  if (fd < 0) {
    std::cerr << "ovrak: " << name_ << " " << error << std::endl;
    error_ = std::move(error);
    return false;
  }
  listenFd_ = fd;
  port_ = port;
  opened();
  std::cout << "ovrak: " << name_ << " listening on " << port << std::endl;
  return true;
}

void RemoteServer::close() {
  for (Client& c : clients_) ::close(c.fd);
  clients_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  port_ = 0;
}

}  // namespace ovrak
