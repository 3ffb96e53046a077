// E1.31 receive paths: the header and data decoders and every received
// datagram through a transport that listens to and desk-merges universes.
#include <cstddef>
#include <cstdint>

#include "ovrak/dmx/SacnTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ovrak::dmx::decodeSacnHeader(data, size);
  ovrak::dmx::SacnPacket packet;
  if (ovrak::dmx::decodeSacnData(data, size, packet)) {
    std::uint8_t again[1144];
    ovrak::dmx::encodeSacnData(packet, again, sizeof again);
  }
  static ovrak::dmx::SacnTransport* transport = [] {
    auto* t = new ovrak::dmx::SacnTransport(5568, "Ovrak fuzz");  // never opened: nothing is joined or sent
    t->setListenUniverses({1, 2, 3, 4, 5});
    t->setDeskUniverses({1, 2, 63999});
    t->setEveryFrameUniverses({2});
    return t;
  }();
  std::vector<ovrak::dmx::InputFrame> input;
  std::vector<ovrak::dmx::DeskFrame> desk;
  const int n = static_cast<int>(size > 4096 ? 4096 : size);
  transport->handleDatagram(data, n, "10.0.0.2", 1.0, input, &desk);
  transport->handleDatagram(data, n, "10.0.0.2", 2.0, input, &desk);
  return 0;
}
