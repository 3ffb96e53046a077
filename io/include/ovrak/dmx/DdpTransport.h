#pragma once
// DDP pixel streams: 512-byte blocks staged per (destination, interface) and
// sent once per tick as one frame of packets of at most 1440 data bytes, the
// last one flagged PUSH. Send only. Runs only on the DMX I/O thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/dmx/DmxTypes.h"
#include "ovrak/remote/UdpSocket.h"

namespace ovrak::dmx {

class DatagramBatch;
class SenderPool;

inline constexpr std::size_t kDdpHeader = 10;
inline constexpr std::size_t kDdpMaxData = 1440;

// One packet: header and `length` bytes of `data`; returns its size.
std::size_t writeDdpPacket(std::uint8_t* buffer, std::size_t size, std::uint8_t sequence, std::uint32_t offset,
                           const std::uint8_t* data, std::uint16_t length, bool push);

class DdpTransport {
 public:
  explicit DdpTransport(std::uint16_t port);

  void setOpen(bool want);
  bool isOpen() const { return socket_.isOpen(); }
  void stage(const SendRecord& record);
  void flush(SenderPool& pool, DatagramBatch& batch);
  std::uint64_t sentCount() const { return sentCount_; }

 private:
  struct Block {
    Slots values{};
    std::uint16_t length = 0;
  };
  struct Entry {
    std::map<std::uint16_t, Block> blocks;
    std::uint8_t sequence = 0;
    bool dirty = false;
  };

  std::uint16_t port_;
  UdpSocket socket_;
  bool openAttempted_ = false;
  std::map<std::pair<std::string, std::string>, Entry> destinations_;
  std::pair<std::string, std::string> probe_;
  std::vector<std::uint8_t> frame_;
  std::uint64_t sentCount_ = 0;
};

}  // namespace ovrak::dmx
