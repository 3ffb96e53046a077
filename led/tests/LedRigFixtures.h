#pragma once
// Small rigs for the LED tests, built member by member.
#include <string>

#include "ovrak/led/Rig.h"

namespace ovrak::test {

// A 1 m straight strip of `count` pixels of the named type.
inline zorp::led::Fixture ledStrip(std::int32_t id, std::int32_t count, std::string type = "WS2811") {
  zorp::led::Fixture f;
  f.id = id;
  f.name = "strip " + std::to_string(id);
  f.hasInlineModel = true;
  f.inlineModel.kind = 0;
  f.inlineModel.count = count;
  f.inlineModel.path.push_back({{0, 0}, {0, 0}, {1, 0}, {1, 0}});
  f.inlineModel.pixelType = std::move(type);
  return f;
}

inline zorp::led::Controller ledController(std::int32_t id, std::string profile, int ports, std::uint8_t protocol = 0,
                                           std::string ip = "127.0.0.1") {
  zorp::led::Controller c;
  c.id = id;
  c.name = "node " + std::to_string(id);
  c.profile = std::move(profile);
  c.ip = std::move(ip);
  c.ports.resize(static_cast<std::size_t>(ports));
  for (auto& p : c.ports) p.protocol = protocol;
  return c;
}

inline zorp::led::PixelType ledType(std::string name, const char* layout) {
  zorp::led::PixelType t;
  t.name = std::move(name);
  t.layout = *zorp::led::parseChannelLayout(layout);
  t.gammaDefault = 1.f;
  return t;
}

}  // namespace ovrak::test
