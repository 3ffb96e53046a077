#include "ovrak/dmx/DdpTransport.h"

#include <algorithm>
#include <cstring>

#include "ovrak/dmx/DatagramBatch.h"
#include "ovrak/dmx/SenderPool.h"

namespace ovrak::dmx {

std::size_t writeDdpPacket(std::uint8_t* b, std::size_t size, std::uint8_t sequence, std::uint32_t offset,
                           const std::uint8_t* data, std::uint16_t length, bool push) {
  if (length < 1 || length > kDdpMaxData || size < kDdpHeader + length) return 0;
  b[0] = static_cast<std::uint8_t>(0x40 | (push ? 0x01 : 0));
  b[1] = sequence & 0x0F;
  b[2] = 0x0B;
  b[3] = 1;
  b[4] = static_cast<std::uint8_t>(offset >> 24);
  b[5] = static_cast<std::uint8_t>(offset >> 16);
  b[6] = static_cast<std::uint8_t>(offset >> 8);
  b[7] = static_cast<std::uint8_t>(offset);
  b[8] = static_cast<std::uint8_t>(length >> 8);
  b[9] = static_cast<std::uint8_t>(length & 0xFF);
  std::memcpy(b + kDdpHeader, data, length);
  return kDdpHeader + length;
}

DdpTransport::DdpTransport(std::uint16_t port) : port_(port) {}

void DdpTransport::setOpen(bool want) {
  if (want) {
    if (socket_.isOpen() || openAttempted_) return;
    openAttempted_ = true;
    socket_.open(0, false);
    return;
  }
  socket_.close();
  destinations_.clear();
  openAttempted_ = false;
}

void DdpTransport::stage(const SendRecord& r) {
  if (r.destination.empty() || r.kind == SendRecord::kSync) return;
  probe_.first = r.destination;
  probe_.second = r.interface;
  auto it = destinations_.find(probe_);
  if (r.kind == SendRecord::kStop) {
    if (it == destinations_.end()) return;
    it->second.blocks.erase(r.universe);
    if (it->second.blocks.empty()) destinations_.erase(it);
    return;
  }
  if (it == destinations_.end()) it = destinations_.emplace(probe_, Entry{}).first;
  Block& block = it->second.blocks[r.universe];
  block.length = std::min<std::uint16_t>(r.length, kSlots);
  if (r.kind == SendRecord::kData)
    block.values = r.values;
  else
    block.values.fill(0);
  it->second.dirty = true;
}

void DdpTransport::flush(SenderPool& pool, DatagramBatch& batch) {
  for (auto& [key, e] : destinations_) {
    if (!e.dirty) continue;
    e.dirty = false;
    if (!socket_.isOpen() || e.blocks.empty()) continue;
    const UdpSocket* sock = &socket_;
    if (!key.second.empty()) {
      sock = pool.socketFor(key.second, &batch).socket;
      if (!sock) continue;
    }
    const auto& [highest, last] = *e.blocks.rbegin();
    const std::size_t n = static_cast<std::size_t>(highest) * kSlots + last.length;
    // Bytes no block covers are sent as zeros.
    frame_.assign(n, 0);
    for (const auto& [index, block] : e.blocks)
      std::memcpy(frame_.data() + static_cast<std::size_t>(index) * kSlots, block.values.data(), block.length);
    e.sequence = static_cast<std::uint8_t>(e.sequence % 15 + 1);
    for (std::size_t offset = 0; offset < n; offset += kDdpMaxData) {
      const std::size_t chunk = std::min(kDdpMaxData, n - offset);
      const std::size_t len = writeDdpPacket(batch.next(), DatagramBatch::kMaxDatagram, e.sequence,
                                             static_cast<std::uint32_t>(offset), frame_.data() + offset,
                                             static_cast<std::uint16_t>(chunk), offset + chunk == n);
      if (len) batch.add(*sock, key.first, port_, len, sentCount_);
    }
  }
}

}  // namespace ovrak::dmx
