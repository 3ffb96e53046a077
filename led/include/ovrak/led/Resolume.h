#pragma once
// Resolume Advanced Output exports: the reader of their XML (output devices,
// lumiverses and DMX fixtures) and their conversion into rig controllers,
// ports, fixtures with grid models, pixel types and chains.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/led/Rig.h"

namespace zorp::led {

enum : std::uint8_t { kResolumeNoProtocol = 0, kResolumeArtnet = 1, kResolumeSacn = 2 };

struct ResolumeFixture {
  std::string uniqueId, name;
  bool enabled = true;
  std::array<std::array<double, 2>, 4> rect{};
  double edgeLength = 0;  // first to second corner, composition pixels
  std::int32_t columns = 1, rows = 1;
  std::int32_t startChannel = 1;
  std::string colourSpace, channelOrder;
  std::int32_t channelsPerPixel = 3;
  std::uint8_t startCorner = 0;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  bool vertical = false, snake = false;
};

struct ResolumeLumiverse {
  std::string uniqueId, name;
  bool enabled = true;
  std::uint8_t protocol = kResolumeNoProtocol;
  std::string target, adapter;
  std::int32_t net = 0, subnet = 0, universe = 0;
  float frameRate = 0.f;
  std::vector<ResolumeFixture> fixtures;
};

struct ResolumeDevice {
  std::string uniqueId, name;
  std::vector<ResolumeLumiverse> lumiverses;
};

bool readResolumeAdvancedOutput(const std::string& text, std::vector<ResolumeDevice>& devices, std::string& error);

}  // namespace zorp::led

namespace led_ent {

struct ResolumeImportReport {
  std::int32_t controllers = 0, universes = 0, fixtures = 0, chains = 0, pixelTypes = 0;
  std::vector<std::string> notes;
};

// Replaces `rig` only when the whole export fits it; otherwise one sentence in `error`.
bool rigFromResolume(const std::string& xml, zorp::led::Rig& rig, const zorp::led::Library& library,
                     ResolumeImportReport& report, std::string& error);
std::string resolumeLayoutWord(const zorp::led::ResolumeFixture& fixture);
// The pixel type for a layout word, made in the rig when none fits; empty with `error` set.
std::string resolumePixelType(zorp::led::Rig& rig, const zorp::led::Library& library, const std::string& word,
                              ResolumeImportReport& report, std::string& error);

}  // namespace led_ent
