#pragma once
// ANSI E1.31 (sACN) on one UDP socket: data, stream termination and universe
// synchronization packets out; data packets in from the joined multicast
// groups. Runs only on the DMX I/O thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ovrak/dmx/ArtnetTransport.h"
#include "ovrak/dmx/DmxTypes.h"
#include "ovrak/remote/UdpSocket.h"

namespace ovrak::dmx {

class DatagramBatch;
class SenderPool;

struct SacnPacket {
  std::array<std::uint8_t, 16> cid{};
  std::string sourceName;
  std::uint8_t priority = 100;
  std::uint16_t syncAddress = 0;
  std::uint8_t sequence = 0;
  bool preview = false;
  bool streamTerminated = false;
  bool forceSync = false;
  std::uint16_t universe = 1;
  std::uint8_t startCode = 0;
  std::uint16_t slotCount = 0;
  Slots values{};
};

// "239.255.<high>.<low>".
std::string sacnMulticastAddress(std::uint16_t universe);
std::size_t encodeSacnData(const SacnPacket& packet, std::uint8_t* buffer, std::size_t size);
std::size_t encodeSacnSync(const std::array<std::uint8_t, 16>& cid, std::uint8_t sequence, std::uint16_t syncAddress,
                           std::uint8_t* buffer, std::size_t size);
// Root length + 16 when the root layer is sound, else 0.
std::size_t decodeSacnHeader(const std::uint8_t* bytes, std::size_t length);
bool decodeSacnData(const std::uint8_t* bytes, std::size_t length, SacnPacket& out);

class SacnTransport {
 public:
  SacnTransport(std::uint16_t port, std::string sourceName);

  void setCid(const std::array<std::uint8_t, 16>& cid) { cid_ = cid; }
  void setOpen(bool want);
  bool isOpen() const { return socket_.isOpen(); }
  void setListenUniverses(std::vector<std::uint16_t> universes);
  void setDeskUniverses(std::vector<std::uint16_t> universes);
  void setEveryFrameUniverses(std::vector<std::uint16_t> universes) { everyFrame_ = std::move(universes); }
  void receive(double now, std::vector<InputFrame>& input, std::vector<DeskFrame>* desk);
  // Queues the record's datagram; the thread flushes the batch once the tick's records are in.
  void send(const SendRecord& record, SenderPool& pool, DatagramBatch& batch);
  std::uint64_t sentCount() const { return sentCount_; }
  const std::vector<std::uint16_t>& joinedGroups() const { return joined_; }
  std::uint16_t boundPort() const { return static_cast<std::uint16_t>(socket_.port); }
  // One received datagram, as `receive` hands each over.
  void handleDatagram(const std::uint8_t* p, int n, const std::string& from, double now,
                      std::vector<InputFrame>& input, std::vector<DeskFrame>* desk);

 private:
  void updateMemberships();

  std::uint16_t port_;
  std::string sourceName_;
  std::array<std::uint8_t, 16> cid_{};
  UdpSocket socket_;
  bool openAttempted_ = false;
  std::vector<std::uint16_t> listen_, everyFrame_, desk_, joined_;
  std::map<std::uint16_t, ListenBaseline> universeState_;
  std::map<std::uint16_t, std::uint8_t> syncSequence_;
  std::vector<std::uint8_t> receiveBuffer_;
  SacnPacket packet_;  // reused for every send and receive
  std::uint64_t sentCount_ = 0;
};

}  // namespace ovrak::dmx
