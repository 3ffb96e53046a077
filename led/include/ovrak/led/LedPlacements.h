#pragma once
// Where the rig's fixtures sit in the mappings: readers of the placement rows
// under mapping/<slot>/fixtures, and the placements a rig edit leaves for the
// mapping logic to make. Application thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ovrak/LedTaps.h"
#include "ovrak/led/Rig.h"
#include "ovrak/mapping/PlacementGeometry.h"

namespace ovrak {
class StateTree;
}

namespace led_ent {

struct Baked;

// A mapping slot (0..7) and placement row; slot -1: none.
struct PlacementKey {
  int slot = -1, row = -1;
};

// One placement a rig edit asks for: the fixture and where it lands.
struct PlacementEntry {
  std::int32_t fixture = 0;
  zorp::led::Transform transform;
};

struct PendingPlacements {
  int slot = 0;
  std::int32_t parent = 0;
  bool keepPlace = true;
  std::vector<PlacementEntry> entries;
};

using PlacementMap = std::unordered_map<std::int32_t, zorp::led::Transform>;

int placementCount(const ovrak::StateTree& tree, int slot);
int sliceIndexById(const ovrak::StateTree& tree, int slot, std::int32_t sliceId);
ovrak::mapping::SliceRect sliceInputRect(const ovrak::StateTree& tree, int slot, int row);
zorp::led::Transform placementLocalTransform(const ovrak::StateTree& tree, int slot, int row);
// The placement standalone on the canvas, in metres: a child of a slice is solved out of it.
zorp::led::Transform placementTransform(const ovrak::StateTree& tree, int slot, int row);
float pxPerMetre(const ovrak::StateTree& tree, int slot);
// The fixture's first placement, slots 0..7 in order, rows in order.
PlacementKey findPlacement(const ovrak::StateTree& tree, std::int32_t fixtureId);
// [id, x, y, rot, sx, sy, mirror] as compact JSON text.
std::string placementEntriesJson(const std::vector<PlacementEntry>& entries);
// Every fixture's canvas transform: from `pending` when it names the fixture,
// else from its first placement; unplaced fixtures are left out.
PlacementMap placementTransforms(const zorp::led::Rig& rig, const ovrak::StateTree& tree,
                                 const PendingPlacements* pending);

// What the bus taps are built from: the plan serial, then per mapping slot the
// placement and slice list versions, their counts, the canvas size and the
// pixels per metre (to 1/1000). Equal words: the taps still hold.
using TapsSignature = std::array<std::uint64_t, 41>;
void tapsSignature(const ovrak::StateTree& tree, std::uint64_t serial, TapsSignature& out);

// One tap per pixel of the plan, grouped into one bus per slice and one per
// free placement; and where each placed fixture stands, in canvas metres.
struct BusTapsBuild {
  std::shared_ptr<ovrak::LedTapList> taps;
  PlacementMap transforms;
};
BusTapsBuild buildBusTaps(const ovrak::StateTree& tree, const Baked& baked);

// The same build, run again and again with what it keeps warm between runs:
// the pixels of each distinct model, its lookup tables, and tap lists whose
// last owner (the engine) has let go of them. A warm build allocates only the
// transform map's entries.
class BusTapsBuilder {
 public:
  BusTapsBuilder();
  ~BusTapsBuilder();
  BusTapsBuilder(const BusTapsBuilder&) = delete;
  BusTapsBuilder& operator=(const BusTapsBuilder&) = delete;
  BusTapsBuild build(const ovrak::StateTree& tree, const Baked& baked);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A tap of no bus: the sampler skips it.
inline constexpr std::uint32_t kNoBus = 0xFFFFFFFFu;

}  // namespace led_ent
