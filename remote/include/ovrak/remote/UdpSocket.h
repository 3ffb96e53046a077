#pragma once
// One non-blocking IPv4 UDP socket for the datagram protocols (OSC, Art-Net,
// sACN, DDP). Polled by its owner's I/O thread; never throws: failures give
// false or -1, and the ones an operator must see go to the error stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovrak {

class UdpSocket {
 public:
  struct Peer {
    std::string address;  // dotted IPv4
    int port = 0;
  };

  UdpSocket() = default;
  ~UdpSocket() { close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // port 0 lets the system choose; an empty bind address means every
  // interface. An open socket stays as it is.
  bool open(std::uint16_t port, bool broadcast, std::string_view bindAddress = {});
  void close();
  // Reopens as a sender whose datagrams leave through one interface
  // (interfaceIndex 0: pinned by its address only).
  bool openPinned(std::string_view interfaceAddress, std::int32_t interfaceIndex);
  // An empty interface address means any interface.
  bool joinGroup(std::string_view group, std::string_view interfaceAddress);
  bool leaveGroup(std::string_view group, std::string_view interfaceAddress);
  bool setMulticastLoop(bool on);
  bool setMulticastTtl(unsigned ttl);
  // One datagram: its length (0 for an empty one), or -1 when nothing came or
  // it did not fit the buffer (it is then dropped).
  int receive(void* buffer, std::size_t size, Peer& from);
  // True only when the whole datagram went out; no name lookup.
  bool sendTo(const void* data, std::size_t length, std::string_view address, int port);

  bool isOpen() const { return handle >= 0; }

  int handle = -1;
  int port = 0;
};

// "socket error <code> (<reason>)" for an errno value.
std::string socketErrorText(int code);

}  // namespace ovrak
