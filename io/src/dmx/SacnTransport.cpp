#include "ovrak/dmx/SacnTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ovrak/dmx/DatagramBatch.h"
#include "ovrak/dmx/SenderPool.h"

namespace ovrak::dmx {

namespace {

constexpr std::uint8_t kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr std::size_t kSacnDataHeader = 126;

void sacnBe16(std::uint8_t* b, unsigned v) {
  b[0] = static_cast<std::uint8_t>(v >> 8);
  b[1] = static_cast<std::uint8_t>(v & 0xFF);
}
void sacnBe32(std::uint8_t* b, std::uint32_t v) {
  b[0] = static_cast<std::uint8_t>(v >> 24);
  b[1] = static_cast<std::uint8_t>(v >> 16);
  b[2] = static_cast<std::uint8_t>(v >> 8);
  b[3] = static_cast<std::uint8_t>(v);
}
unsigned sacnRd16(const std::uint8_t* b) { return static_cast<unsigned>(b[0] << 8 | b[1]); }
std::uint32_t sacnRd32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}
// The 12-bit length of a flags-and-length word, or -1 when the flags are not 0x7.
int sacnLayerLength(const std::uint8_t* b) {
  const unsigned w = sacnRd16(b);
  return (w >> 12) == 0x7 ? static_cast<int>(w & 0x0FFF) : -1;
}
bool sacnValidUniverse(unsigned u) { return u >= 1 && u <= 63999; }

void sacnFilter(std::vector<std::uint16_t>& list) {
  sortUniverses(list);
  std::erase_if(list, [](std::uint16_t u) { return !sacnValidUniverse(u); });
}

void sacnRoot(std::uint8_t* b, std::size_t total, std::uint32_t vector, const std::array<std::uint8_t, 16>& cid) {
  sacnBe16(b, 0x0010);
  sacnBe16(b + 2, 0);
  std::memcpy(b + 4, kAcnId, 12);
  sacnBe16(b + 16, 0x7000 | static_cast<unsigned>(total - 16));
  sacnBe32(b + 18, vector);
  std::memcpy(b + 22, cid.data(), 16);
}

}  // namespace

std::string sacnMulticastAddress(std::uint16_t universe) {
  char text[16];
  std::snprintf(text, sizeof text, "239.255.%u.%u", universe >> 8, universe & 0xFFu);
  return text;
}

namespace {

// To the destination given, else to the universe's multicast group.
void sacnQueue(DatagramBatch& batch, const UdpSocket& socket, const std::string& destination, std::uint16_t universe,
               std::uint16_t port, std::size_t length, std::uint64_t& sent) {
  if (!destination.empty())
    batch.add(socket, destination, port, length, sent);
  else
    batch.add(socket, 0xEFFF0000u | universe, port, length, sent);  // 239.255.hi.lo
}

}  // namespace

std::size_t encodeSacnData(const SacnPacket& p, std::uint8_t* b, std::size_t size) {
  if (!sacnValidUniverse(p.universe) || (p.syncAddress != 0 && !sacnValidUniverse(p.syncAddress)) ||
      p.priority > 200 || p.slotCount > kSlots)
    return 0;
  const std::size_t total = kSacnDataHeader + p.slotCount;
  if (!b || size < total) return 0;
  std::memset(b, 0, kSacnDataHeader);
  sacnRoot(b, total, 4, p.cid);
  sacnBe16(b + 38, 0x7000 | static_cast<unsigned>(total - 38));
  sacnBe32(b + 40, 2);
  std::memcpy(b + 44, p.sourceName.data(), std::min<std::size_t>(p.sourceName.size(), 63));
  b[108] = p.priority;
  sacnBe16(b + 109, p.syncAddress);
  b[111] = p.sequence;
  b[112] = static_cast<std::uint8_t>((p.preview ? 0x80 : 0) | (p.streamTerminated ? 0x40 : 0) | (p.forceSync ? 0x20 : 0));
  sacnBe16(b + 113, p.universe);
  sacnBe16(b + 115, 0x7000 | static_cast<unsigned>(total - 115));
  b[117] = 0x02;
  b[118] = 0xA1;
  sacnBe16(b + 119, 0);
  sacnBe16(b + 121, 1);
  sacnBe16(b + 123, p.slotCount + 1u);
  b[125] = p.startCode;
  std::memcpy(b + kSacnDataHeader, p.values.data(), p.slotCount);
  return total;
}

std::size_t encodeSacnSync(const std::array<std::uint8_t, 16>& cid, std::uint8_t sequence, std::uint16_t syncAddress,
                           std::uint8_t* b, std::size_t size) {
  constexpr std::size_t kTotal = 49;
  if (!b || size < kTotal) return 0;
  std::memset(b, 0, kTotal);
  sacnRoot(b, kTotal, 8, cid);
  sacnBe16(b + 38, 0x7000 | 11);
  sacnBe32(b + 40, 1);
  b[44] = sequence;
  sacnBe16(b + 45, syncAddress);
  return kTotal;
}

std::size_t decodeSacnHeader(const std::uint8_t* b, std::size_t n) {
  if (!b || n < 38 || sacnRd16(b) != 0x0010 || sacnRd16(b + 2) != 0 || std::memcmp(b + 4, kAcnId, 12) != 0) return 0;
  const int root = sacnLayerLength(b + 16);
  if (root < 22 || static_cast<std::size_t>(root) + 16 > n) return 0;
  return static_cast<std::size_t>(root) + 16;
}

bool decodeSacnData(const std::uint8_t* b, std::size_t n, SacnPacket& out) {
  const std::size_t total = decodeSacnHeader(b, n);
  if (total < 126 || sacnRd32(b + 18) != 4) return false;
  if (sacnLayerLength(b + 38) != static_cast<int>(total - 38) || sacnRd32(b + 40) != 2) return false;
  if (sacnLayerLength(b + 115) != static_cast<int>(total - 115)) return false;
  if (b[117] != 0x02 || b[118] != 0xA1 || sacnRd16(b + 119) != 0 || sacnRd16(b + 121) != 1) return false;
  const unsigned count = sacnRd16(b + 123);
  if (count < 1 || count > 513 || total != count + 125) return false;
  const unsigned universe = sacnRd16(b + 113);
  if (!sacnValidUniverse(universe)) return false;
  std::memcpy(out.cid.data(), b + 22, 16);
  const void* zero = std::memchr(b + 44, 0, 64);
  out.sourceName.assign(reinterpret_cast<const char*>(b + 44),
                        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (b + 44)) : 64);
  out.priority = b[108];
  out.syncAddress = static_cast<std::uint16_t>(sacnRd16(b + 109));
  out.sequence = b[111];
  out.preview = b[112] & 0x80;
  out.streamTerminated = b[112] & 0x40;
  out.forceSync = b[112] & 0x20;
  out.universe = static_cast<std::uint16_t>(universe);
  out.startCode = b[125];
  out.slotCount = static_cast<std::uint16_t>(count - 1);
  std::memcpy(out.values.data(), b + 126, out.slotCount);
  std::memset(out.values.data() + out.slotCount, 0, kSlots - out.slotCount);
  return true;
}

SacnTransport::SacnTransport(std::uint16_t port, std::string sourceName)
    : port_(port), sourceName_(std::move(sourceName)), receiveBuffer_(1208) {}

void SacnTransport::setOpen(bool want) {
  if (want) {
    if (socket_.isOpen() || openAttempted_) return;
    openAttempted_ = true;
    if (!socket_.open(port_, false)) return;
    socket_.setMulticastLoop(true);
    socket_.setMulticastTtl(1);
    std::printf("ovrak: sacn open on %d\n", socket_.port);
    std::fflush(stdout);
    updateMemberships();
    return;
  }
  if (socket_.isOpen()) {
    for (std::uint16_t u : joined_) socket_.leaveGroup(sacnMulticastAddress(u), {});
    joined_.clear();
    socket_.close();
    universeState_.clear();
  }
  openAttempted_ = false;
}

void SacnTransport::setListenUniverses(std::vector<std::uint16_t> universes) {
  sacnFilter(universes);
  listen_ = std::move(universes);
  std::erase_if(universeState_, [&](const auto& entry) {
    return !std::binary_search(listen_.begin(), listen_.end(), entry.first);
  });
  updateMemberships();
}

void SacnTransport::setDeskUniverses(std::vector<std::uint16_t> universes) {
  sacnFilter(universes);
  desk_ = std::move(universes);
  updateMemberships();
}

void SacnTransport::updateMemberships() {
  if (!socket_.isOpen()) {
    joined_.clear();
    return;
  }
  std::vector<std::uint16_t> wanted;
  std::set_union(listen_.begin(), listen_.end(), desk_.begin(), desk_.end(), std::back_inserter(wanted));
  std::erase_if(joined_, [&](std::uint16_t u) {
    if (std::binary_search(wanted.begin(), wanted.end(), u)) return false;
    socket_.leaveGroup(sacnMulticastAddress(u), {});
    return true;
  });
  for (std::uint16_t u : wanted) {
    auto at = std::lower_bound(joined_.begin(), joined_.end(), u);
    if (at != joined_.end() && *at == u) continue;
    if (socket_.joinGroup(sacnMulticastAddress(u), {})) joined_.insert(at, u);
  }
}

void SacnTransport::receive(double now, std::vector<InputFrame>& input, std::vector<DeskFrame>* desk) {
  if (!socket_.isOpen()) return;
  UdpSocket::Peer from;
  for (;;) {
    const int n = socket_.receive(receiveBuffer_.data(), receiveBuffer_.size(), from);
    if (n < 0) break;
    handleDatagram(receiveBuffer_.data(), n, from.address, now, input, desk);
  }
}

void SacnTransport::handleDatagram(const std::uint8_t* p, int n, const std::string& from, double now,
                           std::vector<InputFrame>& input, std::vector<DeskFrame>* desk) {
  if (n <= 0 || from.empty()) return;
  const std::size_t length = static_cast<std::size_t>(n);
  const std::size_t total = decodeSacnHeader(p, length);
  if (total == 0 || sacnRd32(p + 18) != 4 || total <= 43 || sacnRd32(p + 40) != 2 || length < 115) return;
  const std::uint16_t universe = static_cast<std::uint16_t>(sacnRd16(p + 113));
  const bool listened = std::binary_search(listen_.begin(), listen_.end(), universe);
  const bool isDesk = desk && std::binary_search(desk_.begin(), desk_.end(), universe);
  if (!listened && !isDesk) return;
  SacnPacket& pk = packet_;
  if (!decodeSacnData(p, length, pk) || pk.cid == cid_ || pk.preview || pk.startCode != 0) return;
  if (isDesk) {
    DeskFrame& d = desk->emplace_back();
    d.protocol = kSacn;
    d.universe = universe;
    if (!pk.streamTerminated) {
      d.values = pk.values;
      d.length = pk.slotCount;
    }
  }
  if (!listened) return;
  if (pk.streamTerminated) {
    universeState_.erase(universe);
    return;
  }
  listenFrame(universeState_[universe], pk.values.data(), pk.slotCount,
              std::binary_search(everyFrame_.begin(), everyFrame_.end(), universe), universe, kSacn, now, from, input);
}

void SacnTransport::send(const SendRecord& r, SenderPool& pool, DatagramBatch& batch) {
  if (!socket_.isOpen()) return;
  const UdpSocket* sock = &socket_;
  if (!r.interface.empty()) {
    sock = pool.socketFor(r.interface, &batch).socket;
    if (!sock) return;
  }
  if (r.kind == SendRecord::kSync) {
    if (!sacnValidUniverse(r.syncAddress)) return;
    std::uint8_t& counter = syncSequence_[r.syncAddress];
    const std::uint8_t sequence = counter++;
    const std::size_t len = encodeSacnSync(cid_, sequence, r.syncAddress, batch.next(), DatagramBatch::kMaxDatagram);
    if (len) sacnQueue(batch, *sock, r.destination, r.syncAddress, port_, len, sentCount_);
    return;
  }
  if (!sacnValidUniverse(r.universe)) return;
  SacnPacket& pk = packet_;
  pk.cid = cid_;
  pk.sourceName = sourceName_;
  pk.priority = std::min<std::uint8_t>(r.priority, 200);
  pk.syncAddress = sacnValidUniverse(r.syncAddress) ? r.syncAddress : 0;
  pk.sequence = r.sequence;
  pk.preview = pk.forceSync = false;
  pk.streamTerminated = r.kind == SendRecord::kStop;
  pk.universe = r.universe;
  pk.startCode = 0;
  pk.slotCount = r.length;  // over 512 fails to encode and sends nothing
  if (r.kind == SendRecord::kBlank)
    pk.values.fill(0);
  else
    pk.values = r.values;
  const int times = pk.streamTerminated ? 3 : 1;
  if (pk.streamTerminated && r.length == 0) pk.slotCount = kSlots;
  for (int i = 0; i < times; ++i) {
    pk.sequence = static_cast<std::uint8_t>(r.sequence + i);
    const std::size_t len = encodeSacnData(pk, batch.next(), DatagramBatch::kMaxDatagram);
    if (len) sacnQueue(batch, *sock, r.destination, r.universe, port_, len, sentCount_);
  }
}

}  // namespace ovrak::dmx
