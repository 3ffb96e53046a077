#include "ovrak/dmx/ArtnetTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ovrak/Fnv.h"
#include "ovrak/dmx/DatagramBatch.h"
#include "ovrak/dmx/SenderPool.h"

namespace ovrak::dmx {

namespace {

constexpr std::uint8_t kArtnetId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr std::uint16_t kOpPoll = 0x2000, kOpPollReply = 0x2100, kOpDmx = 0x5000, kOpSync = 0x5200,
                        kOpAddress = 0x6000;
constexpr std::size_t kArtDmxHeader = 18;

void artnetHeader(std::uint8_t* b, std::uint16_t op) {
  std::memcpy(b, kArtnetId, 8);
  b[8] = static_cast<std::uint8_t>(op & 0xFF);
  b[9] = static_cast<std::uint8_t>(op >> 8);
}

void artnetVersion(std::uint8_t* b) {
  b[10] = 0;
  b[11] = 14;
}

void artnetPutText(std::uint8_t* b, const std::string& text, std::size_t maxBytes) {
  std::memcpy(b, text.data(), std::min(text.size(), maxBytes));
}

std::string artnetReadText(const std::uint8_t* b, std::size_t field) {
  const void* zero = std::memchr(b, 0, field);
  const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - b) : field;
  return std::string(reinterpret_cast<const char*>(b), n);
}

bool artnetHas(const std::vector<std::uint16_t>& list, std::uint16_t v) {
  return std::binary_search(list.begin(), list.end(), v);
}

}  // namespace

std::uint64_t echoHash(const std::uint8_t* data, std::size_t length) {
  return fnv1a64(std::string_view(reinterpret_cast<const char*>(data), length));
}

bool parseArtPollReply(const std::uint8_t* p, std::size_t n, ArtPollReplyInfo& out) {
  if (!p || n < 10 || std::memcmp(p, kArtnetId, 8) != 0 || (p[8] | p[9] << 8) != kOpPollReply || n < 207)
    return false;
  ArtPollReplyInfo r;
  std::memcpy(r.ip.data(), p + 10, 4);
  r.port = static_cast<std::uint16_t>(p[14] | p[15] << 8);
  r.version = static_cast<std::uint16_t>(p[16] << 8 | p[17]);
  r.netSwitch = p[18] & 0x7F;
  r.subSwitch = p[19] & 0x0F;
  r.oem = static_cast<std::uint16_t>(p[20] << 8 | p[21]);
  r.ubea = p[22];
  r.status1 = p[23];
  r.estaManufacturer = static_cast<std::uint16_t>(p[24] | p[25] << 8);
  r.shortName = artnetReadText(p + 26, 18);
  r.longName = artnetReadText(p + 44, 64);
  r.nodeReport = artnetReadText(p + 108, 64);
  r.numPorts = static_cast<std::uint16_t>(p[172] << 8 | p[173]);
  std::memcpy(r.portTypes.data(), p + 174, 4);
  std::memcpy(r.goodInput.data(), p + 178, 4);
  std::memcpy(r.goodOutput.data(), p + 182, 4);
  std::memcpy(r.swIn.data(), p + 186, 4);
  std::memcpy(r.swOut.data(), p + 190, 4);
  r.acnPriority = p[194];
  r.style = p[200];
  std::memcpy(r.mac.data(), p + 201, 6);
  if (n >= 211) std::memcpy(r.bindIp.data(), p + 207, 4);
  if (n >= 212) r.bindIndex = p[211];
  if (n >= 213) r.status2 = p[212];
  out = std::move(r);
  return true;
}

std::size_t writeArtPollReply(const ArtPollReplyInfo& r, std::uint8_t* b, std::size_t size) {
  if (!b || size < kArtPollReplySize) return 0;
  std::memset(b, 0, kArtPollReplySize);
  artnetHeader(b, kOpPollReply);
  std::memcpy(b + 10, r.ip.data(), 4);
  b[14] = static_cast<std::uint8_t>(r.port & 0xFF);
  b[15] = static_cast<std::uint8_t>(r.port >> 8);
  b[16] = static_cast<std::uint8_t>(r.version >> 8);
  b[17] = static_cast<std::uint8_t>(r.version & 0xFF);
  b[18] = r.netSwitch & 0x7F;
  b[19] = r.subSwitch & 0x0F;
  b[20] = static_cast<std::uint8_t>(r.oem >> 8);
  b[21] = static_cast<std::uint8_t>(r.oem & 0xFF);
  b[22] = r.ubea;
  b[23] = r.status1;
  b[24] = static_cast<std::uint8_t>(r.estaManufacturer & 0xFF);
  b[25] = static_cast<std::uint8_t>(r.estaManufacturer >> 8);
  artnetPutText(b + 26, r.shortName, 17);
  artnetPutText(b + 44, r.longName, 63);
  artnetPutText(b + 108, r.nodeReport, 63);
  b[172] = static_cast<std::uint8_t>(r.numPorts >> 8);
  b[173] = static_cast<std::uint8_t>(r.numPorts & 0xFF);
  std::memcpy(b + 174, r.portTypes.data(), 4);
  std::memcpy(b + 178, r.goodInput.data(), 4);
  std::memcpy(b + 182, r.goodOutput.data(), 4);
  std::memcpy(b + 186, r.swIn.data(), 4);
  std::memcpy(b + 190, r.swOut.data(), 4);
  b[194] = r.acnPriority;
  b[200] = r.style;
  std::memcpy(b + 201, r.mac.data(), 6);
  std::memcpy(b + 207, r.bindIp.data(), 4);
  b[211] = r.bindIndex;
  b[212] = r.status2;
  return kArtPollReplySize;
}

std::size_t writeArtDmx(std::uint8_t* b, std::size_t size, std::uint16_t portAddress, std::uint8_t sequence,
                        const std::uint8_t* data, std::uint16_t length) {
  if (length < 1 || length > kSlots || size < kArtDmxHeader + length) return 0;
  artnetHeader(b, kOpDmx);
  artnetVersion(b);
  b[12] = sequence;
  b[13] = 0;
  b[14] = static_cast<std::uint8_t>(portAddress & 0xFF);
  b[15] = static_cast<std::uint8_t>((portAddress >> 8) & 0x7F);
  b[16] = static_cast<std::uint8_t>(length >> 8);
  b[17] = static_cast<std::uint8_t>(length & 0xFF);
  if (data)
    std::memcpy(b + kArtDmxHeader, data, length);
  else
    std::memset(b + kArtDmxHeader, 0, length);
  return kArtDmxHeader + length;
}

std::size_t writeArtSync(std::uint8_t* b, std::size_t size) {
  if (size < 14) return 0;
  artnetHeader(b, kOpSync);
  artnetVersion(b);
  b[12] = b[13] = 0;
  return 14;
}

std::size_t writeArtPoll(std::uint8_t* b, std::size_t size) {
  if (size < 14) return 0;
  artnetHeader(b, kOpPoll);
  artnetVersion(b);
  b[12] = 0x02;
  b[13] = 0;
  return 14;
}

std::size_t writeArtAddress(const ArtAddressRequest& r, std::uint8_t* b, std::size_t size) {
  constexpr std::size_t kSize = 107;
  if (size < kSize) return 0;
  std::memset(b, 0, kSize);
  artnetHeader(b, kOpAddress);
  artnetVersion(b);
  b[12] = r.netSwitch;
  b[13] = r.bindIndex;
  artnetPutText(b + 14, r.shortName, 17);
  artnetPutText(b + 32, r.longName, 63);
  std::memcpy(b + 96, r.swIn.data(), 4);
  std::memcpy(b + 100, r.swOut.data(), 4);
  b[104] = r.subSwitch;
  b[105] = r.acnPriority;
  b[106] = r.command;
  return kSize;
}

ArtPollReplyInfo ownArtPollReply(std::uint16_t port, const std::string& nodeName) {
  ArtPollReplyInfo r;
  r.port = port;
  r.shortName = "Ovrak";
  r.longName = "Ovrak " + nodeName;
  r.numPorts = 1;
  r.portTypes = {0x80, 0, 0, 0};
  return r;
}

void listenFrame(ListenBaseline& base, const std::uint8_t* data, std::uint16_t length, bool everyFrame,
                 std::uint16_t universe, std::uint8_t protocol, double now, const std::string& sender,
                 std::vector<InputFrame>& out) {
  Slots values{};
  std::memcpy(values.data(), data, length);
  auto emit = [&](bool repeat) -> InputFrame& {
    InputFrame& f = out.emplace_back();
    f.universe = universe;
    f.time = now;
    f.sender = sender;
    f.values = values;
    f.length = length;
    f.protocol = protocol;
    f.repeat = repeat;
    return f;
  };
  if (!base.seen) {
    base.seen = true;
    base.length = length;
    base.values = values;
    if (everyFrame) {
      InputFrame& f = emit(true);
      for (int i = 0; i < length; ++i)
        if (values[i]) f.changes.push_back({static_cast<std::uint16_t>(i + 1), values[i], 0});
    }
    return;
  }
  std::vector<ChannelChange> changes;
  for (int i = 0; i < length; ++i) {
    const bool within = i < base.length;
    const std::uint8_t previous = within ? base.values[i] : 0;
    if (within && previous == values[i]) continue;
    changes.push_back({static_cast<std::uint16_t>(i + 1), values[i], previous});
  }
  base.length = length;
  base.values = values;
  if (changes.empty()) {
    if (everyFrame) emit(true);
    return;
  }
  emit(false).changes = std::move(changes);
}

ArtnetTransport::ArtnetTransport(std::uint16_t port, std::string nodeName)
    : port_(port), nodeName_(std::move(nodeName)), receiveBuffer_(1024), sendBuffer_(kArtDmxHeader + kSlots) {}

void ArtnetTransport::setOpen(bool want) {
  if (want) {
    if (socket_.isOpen() || openAttempted_) return;
    openAttempted_ = true;
    if (socket_.open(port_, true)) {
      std::printf("ovrak: art-net listening on %d\n", socket_.port);
      std::fflush(stdout);
    }
    return;
  }
  if (socket_.isOpen()) {
    socket_.close();
    universeState_.clear();
  }
  openAttempted_ = false;
}

void ArtnetTransport::setInputs(bool active, std::vector<std::uint16_t> universes, bool polling) {
  sortUniverses(universes);
  listen_ = std::move(universes);
  inputActive_ = active;
  polling_ = polling;
  for (auto it = universeState_.begin(); it != universeState_.end();) {
    if (!active || !artnetHas(listen_, it->first))
      it = universeState_.erase(it);
    else
      ++it;
  }
}

void ArtnetTransport::setDeskUniverses(std::vector<std::uint16_t> universes) {
  sortUniverses(universes);
  desk_ = std::move(universes);
}

void ArtnetTransport::receive(double now, std::vector<InputFrame>& input, std::vector<DeskFrame>* desk) {
  if (!socket_.isOpen()) return;
  UdpSocket::Peer from;
  for (;;) {
    const int n = socket_.receive(receiveBuffer_.data(), receiveBuffer_.size(), from);
    if (n < 0) break;
    handleDatagram(receiveBuffer_.data(), n, from, now, input, desk);
  }
}

void ArtnetTransport::handleDatagram(const std::uint8_t* p, int n, const UdpSocket::Peer& from, double now,
                             std::vector<InputFrame>& input, std::vector<DeskFrame>* desk) {
  if (n < 10 || from.address.empty() || std::memcmp(p, kArtnetId, 8) != 0) return;
  const std::uint16_t op = static_cast<std::uint16_t>(p[8] | p[9] << 8);
  const int protVer = n >= 12 ? (p[10] << 8 | p[11]) : -1;
  if (op == kOpDmx) {
    if (!inputActive_ || n < 18) return;
    const std::uint16_t address = static_cast<std::uint16_t>((p[15] & 0x7F) << 8 | p[14]);
    if (universesSeen_.insert_or_assign(address, now).second) discoveryChanged_ = true;
    const bool listened = artnetHas(listen_, address);
    const bool isDesk = desk && artnetHas(desk_, address);
    if (!listened && !isDesk) return;
    const int length = p[16] << 8 | p[17];
    if (protVer != 14 || length < 1 || length > kSlots || n < 18 + length) return;
    const std::uint8_t* data = p + 18;
    if (isDesk) {
      bool echo = false;
      if (auto e = echo_.find(address); e != echo_.end()) {
        const std::uint64_t h = echoHash(data, static_cast<std::size_t>(length));
        for (int i = 0; i < e->second.count; ++i) {
          const Echo& x = e->second.entries[i];
          if (x.sequence == p[12] && x.length == length && x.hash == h) echo = true;
        }
      }
      if (!echo) {
        DeskFrame& d = desk->emplace_back();
        d.protocol = kArtnet;
        d.universe = address;
        std::memcpy(d.values.data(), data, static_cast<std::size_t>(length));
        d.length = static_cast<std::uint16_t>(length);
      }
    }
    if (listened)
      listenFrame(universeState_[address], data, static_cast<std::uint16_t>(length), artnetHas(everyFrame_, address),
                  address, kArtnet, now, from.address, input);
    return;
  }
  if (op == kOpPoll) {
    if (!inputActive_ || n < 12 || protVer != 14) return;
    const std::size_t len = writeArtPollReply(ownArtPollReply(port_, nodeName_), sendBuffer_.data(), sendBuffer_.size());
    if (socket_.sendTo(sendBuffer_.data(), len, from.address, from.port)) ++sentCount_;
    return;
  }
  if (op == kOpPollReply) {
    if (inputActive_ || polling_) handlePollReply(p, n, from.address, now);
  }
}

void ArtnetTransport::handlePollReply(const std::uint8_t* p, int n, const std::string& from, double now) {
  ArtPollReplyInfo r;
  if (!parseArtPollReply(p, static_cast<std::size_t>(n), r)) return;
  ArtnetNodeInfo node{from, r.shortName, r.longName, {}};
  const int ports = std::min<int>(r.numPorts, 4);
  const std::uint16_t base = static_cast<std::uint16_t>(r.netSwitch << 8 | r.subSwitch << 4);
  auto add = [&](std::uint16_t u) {
    if (std::find(node.universes.begin(), node.universes.end(), u) == node.universes.end()) node.universes.push_back(u);
  };
  for (int i = 0; i < ports; ++i) {
    add(static_cast<std::uint16_t>(base | (r.swOut[i] & 0x0F)));
    add(static_cast<std::uint16_t>(base | (r.swIn[i] & 0x0F)));
  }
  for (std::uint16_t u : node.universes)
    if (universesSeen_.insert_or_assign(u, now).second) discoveryChanged_ = true;
  nodeSeen_[from] = now;
  auto it = nodes_.find(from);
  if (it != nodes_.end()) {
    if (!(it->second == node)) {
      it->second = std::move(node);
      discoveryChanged_ = true;
    }
  } else if (nodes_.size() < 64) {
    nodes_.emplace(from, std::move(node));
    discoveryChanged_ = true;
  }
}

void ArtnetTransport::send(const SendRecord& r, SenderPool& pool, DatagramBatch& batch) {
  if (!socket_.isOpen()) return;
  const UdpSocket* sock = &socket_;
  const std::string* destination = &r.destination;
  static const std::string kBroadcast = "255.255.255.255";
  if (!r.interface.empty()) {
    const SenderPool::Socket s = pool.socketFor(r.interface, &batch);
    if (!s.socket) return;
    sock = s.socket;
    if (destination->empty()) destination = s.broadcast;
  } else if (destination->empty()) {
    destination = &kBroadcast;
  }
  std::uint8_t* b = batch.next();
  if (r.kind == SendRecord::kData || r.kind == SendRecord::kBlank) {
    const std::size_t len = writeArtDmx(b, DatagramBatch::kMaxDatagram, r.universe, r.sequence,
                                        r.kind == SendRecord::kData ? r.values.data() : nullptr, r.length);
    if (len == 0) return;
    // Taken before the datagram is queued: once queued, next() moves on.
    const std::uint64_t hash = artnetHas(desk_, r.universe) ? echoHash(b + kArtDmxHeader, r.length) : 0;
    if (!batch.add(*sock, *destination, port_, len, sentCount_)) return;
    if (artnetHas(desk_, r.universe)) {
      EchoRing& ring = echo_[r.universe];
      ring.entries[ring.next] = {r.sequence, r.length, hash};
      ring.next = (ring.next + 1) % 4;
      ring.count = std::min(ring.count + 1, 4);
    }
  } else if (r.kind == SendRecord::kSync) {
    const std::size_t len = writeArtSync(b, DatagramBatch::kMaxDatagram);
    batch.add(*sock, *destination, port_, len, sentCount_);
  }
}

void ArtnetTransport::sendArtPoll() {
  if (!socket_.isOpen()) return;
  const std::size_t len = writeArtPoll(sendBuffer_.data(), sendBuffer_.size());
  if (socket_.sendTo(sendBuffer_.data(), len, "255.255.255.255", port_)) ++sentCount_;
}

void ArtnetTransport::sendArtAddress(const ArtAddressRequest& request) {
  if (!socket_.isOpen()) return;
  const std::size_t len = writeArtAddress(request, sendBuffer_.data(), sendBuffer_.size());
  const std::string_view to = request.destination.empty() ? std::string_view("255.255.255.255") : request.destination;
  if (socket_.sendTo(sendBuffer_.data(), len, to, port_)) ++sentCount_;
}

bool ArtnetTransport::expire(double now, NodeSnapshot& out) {
  for (auto it = universesSeen_.begin(); it != universesSeen_.end();) {
    if (now - 10.0 > it->second) {
      it = universesSeen_.erase(it);
      discoveryChanged_ = true;
    } else {
      ++it;
    }
  }
  for (auto it = nodeSeen_.begin(); it != nodeSeen_.end();) {
    if (now - 30.0 > it->second) {
      nodes_.erase(it->first);
      it = nodeSeen_.erase(it);
      discoveryChanged_ = true;
    } else {
      ++it;
    }
  }
  if (!discoveryChanged_) return false;
  discoveryChanged_ = false;
  std::vector<std::uint16_t> universes;
  universes.reserve(universesSeen_.size());
  for (const auto& [u, t] : universesSeen_) universes.push_back(u);
  std::vector<ArtnetNodeInfo> nodes;
  nodes.reserve(nodes_.size());
  for (const auto& [a, node] : nodes_) nodes.push_back(node);  // std::map orders the texts byte-wise
  if (universes == publishedUniverses_ && nodes == publishedNodes_) return false;
  publishedUniverses_ = universes;
  publishedNodes_ = nodes;
  out.universes = std::move(universes);
  out.nodes = std::move(nodes);
  return true;
}

}  // namespace ovrak::dmx
