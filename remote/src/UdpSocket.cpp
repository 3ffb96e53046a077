#include "ovrak/remote/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ovrak {
namespace {

// inet_pton needs a terminated text; addresses longer than this are not IPv4 anyway.
bool parseDottedIpv4(std::string_view text, in_addr& out) {
  char buf[INET_ADDRSTRLEN];
  if (text.empty() || text.size() >= sizeof buf) return false;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  return ::inet_pton(AF_INET, buf, &out) == 1;
}

void udpMessage(const std::string& line) { std::fprintf(stderr, "ovrak: udp %s\n", line.c_str()); }

std::string lastUdpError() { return socketErrorText(errno); }

bool setIntOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

bool changeMembership(int fd, int option, std::string_view group, std::string_view interfaceAddress) {
  ip_mreq request{};
  if (!parseDottedIpv4(group, request.imr_multiaddr)) return false;
  if (interfaceAddress.empty()) request.imr_interface.s_addr = htonl(INADDR_ANY);
  else if (!parseDottedIpv4(interfaceAddress, request.imr_interface)) return false;
  return ::setsockopt(fd, IPPROTO_IP, option, &request, sizeof request) == 0;
}

}  // namespace

std::string socketErrorText(int code) {
  return "socket error " + std::to_string(code) + " (" + std::strerror(code) + ")";
}

bool UdpSocket::open(std::uint16_t requestedPort, bool broadcast, std::string_view bindAddress) {
  if (isOpen()) return true;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    udpMessage("socket failed: " + lastUdpError());
    return false;
  }
  setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  if (broadcast) setIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1);

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(requestedPort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!bindAddress.empty() && !parseDottedIpv4(bindAddress, local.sin_addr)) {
    udpMessage("bind address " + std::string(bindAddress) + " is not IPv4");
    ::close(fd);
    return false;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    udpMessage("bind " + std::to_string(requestedPort) + " failed: " + lastUdpError());
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    udpMessage("non-blocking failed: " + lastUdpError());
    ::close(fd);
    return false;
  }
  int boundPort = requestedPort;
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) boundPort = ntohs(bound.sin_port);
  handle = fd;
  port = boundPort;
  return true;
}

void UdpSocket::close() {
  if (handle >= 0) ::close(handle);
  handle = -1;
  port = 0;
}

bool UdpSocket::openPinned(std::string_view interfaceAddress, std::int32_t interfaceIndex) {
  close();
  if (interfaceAddress.empty()) return false;
  if (!open(0, true, interfaceAddress)) return false;
  if (interfaceIndex != 0 &&
      !setIntOption(handle, IPPROTO_IP, IP_UNICAST_IF, static_cast<int>(htonl(static_cast<std::uint32_t>(interfaceIndex))))) {
    udpMessage("pin to interface " + std::to_string(interfaceIndex) + " (" + std::string(interfaceAddress) +
               ") failed: " + lastUdpError());
    close();
    return false;
  }
  in_addr multicastInterface{};
  const bool parsed = parseDottedIpv4(interfaceAddress, multicastInterface);
  if (!parsed || ::setsockopt(handle, IPPROTO_IP, IP_MULTICAST_IF, &multicastInterface, sizeof multicastInterface) != 0) {
    udpMessage("multicast interface " + std::string(interfaceAddress) + " refused: " +
               (parsed ? lastUdpError() : socketErrorText(EINVAL)));
    close();
    return false;
  }
  return true;
}

bool UdpSocket::joinGroup(std::string_view group, std::string_view interfaceAddress) {
  if (!isOpen()) return false;
  errno = EINVAL;  // what the message says when the addresses could not be read
  if (changeMembership(handle, IP_ADD_MEMBERSHIP, group, interfaceAddress)) return true;
  udpMessage("join " + std::string(group) + " failed: " + lastUdpError());
  return false;
}

bool UdpSocket::leaveGroup(std::string_view group, std::string_view interfaceAddress) {
  return isOpen() && changeMembership(handle, IP_DROP_MEMBERSHIP, group, interfaceAddress);
}

bool UdpSocket::setMulticastLoop(bool on) {
  return isOpen() && setIntOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

bool UdpSocket::setMulticastTtl(unsigned ttl) {
  return isOpen() && ttl <= 255 && setIntOption(handle, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<int>(ttl));
}

int UdpSocket::receive(void* buffer, std::size_t size, Peer& from) {
  if (!isOpen() || !buffer || size == 0) return -1;
  sockaddr_in sender{};
  socklen_t senderLength = sizeof sender;
  // MSG_TRUNC answers the datagram's real length, so one too long for the buffer is seen and dropped.
  const ssize_t got = ::recvfrom(handle, buffer, size, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sender), &senderLength);
  if (got < 0 || static_cast<std::size_t>(got) > size) return -1;
  char text[INET_ADDRSTRLEN];
  from.address = ::inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text) ? text : "";
  from.port = ntohs(sender.sin_port);
  return static_cast<int>(got);
}

bool UdpSocket::sendTo(const void* data, std::size_t length, std::string_view address, int destinationPort) {
  if (!isOpen() || !data || destinationPort <= 0 || destinationPort > 65535) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(destinationPort));
  if (!parseDottedIpv4(address, to.sin_addr)) return false;
  const ssize_t sent = ::sendto(handle, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent >= 0 && static_cast<std::size_t>(sent) == length;
}

}  // namespace ovrak
