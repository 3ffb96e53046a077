#pragma once
// The datagrams of one I/O tick, handed to the kernel with one sendmmsg per
// run of the same socket instead of one sendto each. They leave in the order
// they were added. Runs only on the DMX I/O thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ovrak {
class UdpSocket;
}

namespace ovrak::dmx {

class DatagramBatch {
 public:
  // The largest datagram: a full Ethernet frame's UDP payload.
  static constexpr std::size_t kMaxDatagram = 1472;
  static constexpr std::size_t kCapacity = 64;

  DatagramBatch();
  ~DatagramBatch();
  DatagramBatch(const DatagramBatch&) = delete;
  DatagramBatch& operator=(const DatagramBatch&) = delete;

  // Where the next datagram is written, kMaxDatagram bytes.
  std::uint8_t* next();
  // Queues the datagram written at next(). Queued datagrams of another
  // socket are sent first. False, with nothing queued, for a closed socket,
  // an address that is not dotted IPv4, a bad port or length.
  bool add(const UdpSocket& socket, std::string_view address, int port, std::size_t length, std::uint64_t& sent);
  // The same with the IPv4 address as a host-order number.
  bool add(const UdpSocket& socket, std::uint32_t address, int port, std::size_t length, std::uint64_t& sent);
  // Sends all queued datagrams; each that left whole adds one to its counter.
  // One the kernel refuses is dropped and the rest still go.
  void flush();
  std::size_t queued() const { return count_; }

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
  std::size_t count_ = 0;
  int handle_ = -1;
  char lastText_[16] = {};  // the last address read as text, and its value
  std::size_t lastLength_ = 0;
  std::uint32_t lastAddress_ = 0;
};

}  // namespace ovrak::dmx
