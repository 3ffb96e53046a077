#pragma once
// What the renderer draws a mapping slot from, refilled every engine frame
// from the slot's tree and the slice geometry entries. Engine thread only.
#include <array>
#include <utility>
#include <cstdint>
#include <string>
#include <string_view>

#include "ovrak/mapping/MappingTypes.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::mapping {

class SliceGeometryCache;

struct MappingFeedMask {
  const std::string* image = nullptr;  // the picture file; null or empty: none
  float opacity = 1.f;                 // after group filtering
  bool invert = false;
  float threshold = 0.f;
  bool shape = false;  // has an outline (Shape and Faces kinds)
  const std::string* outline = nullptr;
  float rectX = 0.f, rectY = 0.f, rectW = 1.f, rectH = 1.f;
};

struct MappingFeedSlice {
  bool enabled = true;
  float opacity = 1.f;  // times the group factor
  float groupFactor = 1.f;
  std::int32_t sourceDeck = 0;
  std::int32_t fit = 2;  // 0 Fit, 1 Fill, 2 Stretch, 3 1:1
  float cx = 0.f, cy = 0.f, w = 0.f, h = 0.f;
  float rotation = 0.f;
  const SliceMesh* mesh = nullptr;  // null until the slice's warp was first built
  std::int32_t meshVersion = 0;
  bool degenerate = false;
  std::array<MappingFeedMask, 6> inMasks{};
  std::array<MappingFeedMask, 6> outMasks{};
  std::int32_t inMaskCount = 0;
  std::int32_t outMaskCount = 0;
};

struct MappingFeedFixture {
  std::array<MappingFeedMask, 2> masks{};
  std::int32_t maskCount = 0;
};

struct MappingFeed {
  bool active = false;  // live: attached to a routing output and holding a slice
  std::int32_t sliceCount = 0;
  std::int32_t meshBank = -1;  // the slot index
  std::int32_t output = -1;
  std::int32_t deckMask = 0;  // decks sampled by the slot's LED placements
  std::int32_t underlayDeck = -1;
  bool cursorShown = false;
  float cursorX = 0.5f;
  float cursorY = 0.5f;
  std::array<MappingFeedSlice, 256> slices{};
  std::array<MappingFeedFixture, 256> placements{};
};

// A mask group fade as the bridge keeps it per slot; 64 stands for all groups.
struct MappingGroupFade {
  bool active = false;
  std::int32_t from = -1;
  std::int32_t to = 64;
  float mix = 1.f;
};

// "output" rounded when that output is live, else -1.
int attachedOutput(const StateTree& tree, int slot);
// The rounded id of group `index`, 0 when the slot has no such group.
int groupId(const StateTree& tree, int slot, int index);
// Whether a groups text lists `id`: comma-separated numbers, spaces inside skipped,
// tokens with other characters ignored; 0 is never listed.
bool groupListHas(std::string_view text, int id);

void buildEngineFeed(const StateTree& tree, int slot, MappingFeed& feed, const MappingGroupFade& fade,
                     SliceGeometryCache& geometry);
// Over the process-wide slice geometry table.
void buildEngineFeed(const StateTree& tree, int slot, MappingFeed& feed, const MappingGroupFade& fade);

}  // namespace ovrak::mapping
