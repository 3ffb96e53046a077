#pragma once
// LED fixture placements as the rest of the program reads them: which
// placement places which rig fixture (the census), and where a placement puts
// a point of its fixture on its slot's canvas. Pure readers of the tree;
// usable on any thread that owns the tree it reads.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ovrak/mapping/PlacementGeometry.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::mapping {

struct PlacementRef {
  int slot = 0;
  int index = 0;    // the row in mapping/<slot>/fixtures
  int fixture = 0;  // the rig fixture id it names
};

struct PlacementCensus {
  // Per placement: 0 the only one of its fixture; 1 no such fixture in the
  // rig; 2 one of several, not used; 3 the one used among several.
  std::vector<int> placementStatus;
  std::vector<std::pair<int, int>> fixturePlacement;  // (slot, index) used per rig fixture; (-1, -1) none
  std::vector<int> fixtureRefs;
  int missingCount = 0;
  int duplicatedCount = 0;
  int unplacedCount = 0;
};

PlacementCensus placementCensus(std::span<const int> rigFixtureIds, std::span<const PlacementRef> placements);

// Every placement of the eight slots, by slot then row.
std::vector<PlacementRef> readPlacementRefs(const StateTree& tree);

// The frame of one placement: standing alone in metres on the canvas, or
// inside its parent slice's input rect.
struct PlacementFrame {
  bool child = false;
  Placement place;
  SliceRect rect;            // the parent slice's input rect, children only
  double pixelsPerMetre = 100.0;
};

// False when the row does not exist. A parent that names no slice reads as standing alone.
bool placementFrame(const StateTree& tree, int slot, int row, PlacementFrame& out);
// A point of the fixture, in the fixture's own metres, on the canvas in pixels.
PlacementPoint placementToCanvas(const PlacementFrame& frame, PlacementPoint local);

}  // namespace ovrak::mapping
