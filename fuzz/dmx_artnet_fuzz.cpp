// Art-Net receive paths: ArtPollReply parsing and every received datagram
// through a transport that listens to, desk-merges and polls universes.
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "ovrak/dmx/ArtnetTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ovrak::dmx::ArtPollReplyInfo info;
  if (ovrak::dmx::parseArtPollReply(data, size, info)) {
    std::uint8_t again[239];
    ovrak::dmx::writeArtPollReply(info, again, sizeof again);
  }
  static ovrak::dmx::ArtnetTransport* transport = [] {
    auto* t = new ovrak::dmx::ArtnetTransport(6454, "fuzz");  // never opened: nothing is sent
    std::vector<std::uint16_t> all(64);
    std::iota(all.begin(), all.end(), 0);
    t->setInputs(true, all, true);
    t->setDeskUniverses({0, 1, 2, 3});
    t->setEveryFrameUniverses({1, 3});
    return t;
  }();
  static double now = 0;
  now += 0.5;
  std::vector<ovrak::dmx::InputFrame> input;
  std::vector<ovrak::dmx::DeskFrame> desk;
  const ovrak::UdpSocket::Peer from{"10.0.0.1", 6454};
  const int n = static_cast<int>(size > 4096 ? 4096 : size);
  transport->handleDatagram(data, n, from, now, input, &desk);
  transport->handleDatagram(data, n, from, now, input, &desk);  // the second sight takes the change path
  ovrak::dmx::NodeSnapshot snapshot;
  transport->expire(now, snapshot);
  return 0;
}
