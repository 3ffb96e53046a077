#pragma once
// Where every pixel of a rig goes on the wire, which channel slots each
// universe carries, and the issues that explain what could not be patched.
// A pure function of the rig and library: no tree, no I/O, never fails.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ovrak/led/Rig.h"

namespace led_ent {

struct PatchAddress {
  std::int32_t controller = -1, port = -1, universe = -1, channel = -1;
  std::int32_t width = 0, firstPart = 0, continueAt = 0;
  bool operator==(const PatchAddress&) const = default;
};

struct UniverseUse {
  std::uint8_t protocol = 0;
  // -1 free; >= 0 global pixel; -2 fixture header/footer byte; -3 port header/footer byte.
  std::array<std::int32_t, 512> slots;
  std::int32_t pixels = 0;
  std::int32_t highest = -1;
  UniverseUse() { slots.fill(-1); }
};

struct PatchConstant {
  std::int32_t controller = 0, port = 0, universe = 0, channel = 0;
  std::uint8_t value = 0;
};

struct PatchRun {
  std::int32_t chain = 0, controller = 0, port = 0, fixture = 0, from = 0, to = 0;
  PatchAddress first, last;
};

struct PatchIssue {
  std::uint8_t kind = 0;
  std::int32_t chain = -1, pixel = -1, other = -1, controller = -1, port = -1, universe = -1, channel = -1;
  std::string message;
};

enum IssueKind : std::uint8_t {
  kIssueOverlap = 0, kIssuePixelTwice, kIssueUniverseInvalid, kIssuePixelTooWide, kIssuePortOverflow,
  kIssueUniverseRange, kIssueUnknownController, kIssueUnknownPort, kIssueUnknownFixture, kIssueUnknownModel,
  kIssueUnknownPixelType, kIssueUnknownProfile, kIssueUnpatched
};
const char* issueKindName(std::uint8_t kind);

// (controller id, port, universe)
using UniverseKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

struct Patch {
  std::int32_t pixelCount = 0;
  std::vector<std::int32_t> fixtureFirst, fixturePixels;
  std::vector<std::int32_t> pixelFixture, pixelType;
  std::vector<zorp::led::PixelType> pixelTypes;
  std::vector<PatchAddress> pixelAddress;
  std::vector<std::int32_t> pixelChain;
  std::vector<PatchAddress> fixtureHead, fixtureTail;
  std::vector<std::int32_t> order;
  std::map<UniverseKey, UniverseUse> universes;
  std::vector<PatchConstant> constants;
  std::vector<PatchRun> runs;
  std::vector<PatchIssue> conflicts, warnings;
};

Patch validateRig(const zorp::led::Rig& rig, const zorp::led::Library& library);

// The library profile the controller names (or the defaults, found = false),
// with the controller's overrides applied.
struct EffectiveProfile {
  zorp::led::Profile profile;
  bool found = false;
};
EffectiveProfile effectiveProfile(const zorp::led::Controller& controller, const zorp::led::Library& library);

}  // namespace led_ent
