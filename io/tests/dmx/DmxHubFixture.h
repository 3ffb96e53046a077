#pragma once
// A hub on free ports of its own, with packet builders written from the
// published layouts (not from the code under test).
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DmxTestNet.h"
#include "FreePort.h"
#include "ovrak/dmx/DmxIo.h"

namespace ovrak::test {

inline dmx::DmxIoConfig dmxFreeConfig(std::string configDir = {}) {
  dmx::DmxIoConfig c;
  c.name = "test";
  c.configDir = std::move(configDir);
  c.artnetPort = static_cast<std::uint16_t>(freeLoopbackPort(SOCK_DGRAM));
  do c.sacnPort = static_cast<std::uint16_t>(freeLoopbackPort(SOCK_DGRAM));
  while (c.sacnPort == c.artnetPort);
  do c.ddpPort = static_cast<std::uint16_t>(freeLoopbackPort(SOCK_DGRAM));
  while (c.ddpPort == c.artnetPort || c.ddpPort == c.sacnPort);
  return c;
}

inline dmx::UniverseFrame dmxFrame(std::uint8_t protocol, std::uint16_t universe, const std::string& destination,
                                   std::vector<std::uint8_t> values) {
  dmx::UniverseFrame f;
  f.protocol = protocol;
  f.universe = universe;
  f.destination = destination;
  for (std::size_t i = 0; i < values.size(); ++i) {
    f.mask.set(static_cast<int>(i));
    f.values[i] = values[i];
  }
  return f;
}

inline std::vector<std::uint8_t> dmxArtDmxPacket(std::uint16_t portAddress, std::vector<std::uint8_t> data,
                                                 std::uint8_t sequence = 0, int protVer = 14) {
  std::vector<std::uint8_t> p = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50,
                                 static_cast<std::uint8_t>(protVer >> 8), static_cast<std::uint8_t>(protVer & 0xFF),
                                 sequence, 0, static_cast<std::uint8_t>(portAddress & 0xFF),
                                 static_cast<std::uint8_t>(portAddress >> 8),
                                 static_cast<std::uint8_t>(data.size() >> 8),
                                 static_cast<std::uint8_t>(data.size() & 0xFF)};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

inline bool dmxIsArtDmx(const std::vector<std::uint8_t>& d) {
  return d.size() >= 18 && std::memcmp(d.data(), "Art-Net", 8) == 0 && d[8] == 0x00 && d[9] == 0x50;
}

}  // namespace ovrak::test
