#pragma once
// The guard that keeps an edited fixture's pixels off other fixtures' pixels on the canvas.
#include <array>
#include <string>
#include <vector>

#include "ovrak/led/LedPlacements.h"
#include "ovrak/led/Rig.h"

namespace led_ent {

struct OverlapVerdict {
  bool overlaps = false;
  std::string message;
};

struct PlacedPixels {
  std::vector<std::array<double, 2>> points;
  double radius = 0;
};

// A fixture's pixel centres on the canvas and the half size of each; none
// when it has no model or no placement.
PlacedPixels placedPixels(const zorp::led::Rig& rig, const zorp::led::Library& library,
                          const zorp::led::Fixture& fixture, const PlacementMap& placements);

// Checks only the fixtures the edit added or changed (model, inline model,
// placement, footprint), each against every other fixture of the edited rig.
OverlapVerdict checkFixtureOverlap(const zorp::led::Rig& before, const PlacementMap& placedBefore,
                                   const zorp::led::Rig& after, const PlacementMap& placedAfter,
                                   const zorp::led::Library& library);

}  // namespace led_ent
