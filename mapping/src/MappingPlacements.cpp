#include "ovrak/mapping/MappingPlacements.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

const StateNode* mplChild(const StateNode* node, const char* key) {
  return node ? node->child(keys::intern(key)) : nullptr;
}

double mplValue(const StateNode* node, const char* key, double fallback) {
  const Property* p = node ? node->prop(keys::intern(key)) : nullptr;
  return p && std::isfinite(p->fval) ? double(p->fval) : fallback;
}

int mplRounded(const StateNode* node, const char* key, int fallback) {
  const Property* p = node ? node->prop(keys::intern(key)) : nullptr;
  return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : fallback;
}

int mplCount(const StateNode* list, int maximum) { return std::clamp(mplRounded(list, "count", 0), 0, maximum); }

}  // namespace

PlacementCensus placementCensus(std::span<const int> rigFixtureIds, std::span<const PlacementRef> placements) {
  PlacementCensus c;
  std::unordered_map<int, std::size_t> first;
  for (std::size_t i = 0; i < rigFixtureIds.size(); ++i) first.emplace(rigFixtureIds[i], i);
  c.placementStatus.assign(placements.size(), 1);
  c.fixturePlacement.assign(rigFixtureIds.size(), {-1, -1});
  c.fixtureRefs.assign(rigFixtureIds.size(), 0);
  std::vector<std::ptrdiff_t> chosen(rigFixtureIds.size(), -1);
  std::vector<std::ptrdiff_t> fixtureOf(placements.size(), -1);
  for (std::size_t k = 0; k < placements.size(); ++k) {
    auto it = first.find(placements[k].fixture);
    if (it == first.end()) {
      ++c.missingCount;
      continue;
    }
    const std::size_t f = it->second;
    fixtureOf[k] = std::ptrdiff_t(f);
    ++c.fixtureRefs[f];
    const PlacementRef& p = placements[k];
    if (chosen[f] < 0) {
      chosen[f] = std::ptrdiff_t(k);
    } else {
      const PlacementRef& q = placements[std::size_t(chosen[f])];
      if (std::pair(p.slot, p.index) < std::pair(q.slot, q.index)) chosen[f] = std::ptrdiff_t(k);
    }
  }
  for (std::size_t k = 0; k < placements.size(); ++k) {
    if (fixtureOf[k] < 0) continue;
    const std::size_t f = std::size_t(fixtureOf[k]);
    c.placementStatus[k] = c.fixtureRefs[f] == 1 ? 0 : chosen[f] == std::ptrdiff_t(k) ? 3 : 2;
  }
  for (std::size_t i = 0; i < rigFixtureIds.size(); ++i) {
    if (chosen[i] >= 0) {
      const PlacementRef& p = placements[std::size_t(chosen[i])];
      c.fixturePlacement[i] = {p.slot, p.index};
    } else if (first[rigFixtureIds[i]] == i) {
      ++c.unplacedCount;
    }
    if (c.fixtureRefs[i] > 1) ++c.duplicatedCount;
  }
  return c;
}

std::vector<PlacementRef> readPlacementRefs(const StateTree& tree) {
  std::vector<PlacementRef> out;
  for (int s = 0; s < 8; ++s) {
    const StateNode* list = mplChild(tree.findNode(schema::mappingPath(s)), "fixtures");
    const int n = mplCount(list, kMaxPlacements);
    for (int k = 0; k < n; ++k)
      out.push_back({s, k, mplRounded(list ? list->child(keys::index(k)) : nullptr, "fixture", 0)});
  }
  return out;
}

bool placementFrame(const StateTree& tree, int slot, int row, PlacementFrame& out) {
  if (slot < 0 || slot >= 8) return false;
  const StateNode* node = tree.findNode(schema::mappingPath(slot));
  const StateNode* list = mplChild(node, "fixtures");
  if (row < 0 || row >= mplCount(list, kMaxPlacements)) return false;
  const StateNode* p = list->child(keys::index(row));
  if (!p) return false;
  PlacementFrame f;
  f.place = Placement{mplValue(p, "x", 0), mplValue(p, "y", 0), mplValue(p, "rot", 0), mplValue(p, "sx", 1),
                      mplValue(p, "sy", 1), mplValue(p, "mirror", 0) >= 0.5};
  const double ppm = mplValue(node, "pxPerMetre", 0);
  f.pixelsPerMetre = ppm > 0 ? ppm : 100.0;
  const int parent = mplRounded(p, "parent", 0);
  const StateNode* slices = mplChild(node, "slices");
  const int n = parent > 0 ? mplCount(slices, kMaxMappingSlices) : 0;
  for (int i = 0; i < n; ++i) {
    const StateNode* slice = slices->child(keys::index(i));
    if (mplRounded(slice, "id", 0) != parent) continue;
    const StateNode* in = mplChild(slice, "in");
    f.child = true;
    f.rect = SliceRect{mplValue(in, "cx", 0), mplValue(in, "cy", 0), mplValue(in, "w", 0), mplValue(in, "h", 0),
                       mplValue(in, "rot", 0)};
    break;
  }
  out = f;
  return true;
}

PlacementPoint placementToCanvas(const PlacementFrame& frame, PlacementPoint local) {
  return frame.child ? childPlacementToCanvas(frame.place, frame.rect, local)
                     : standalonePlacementToCanvas(frame.place, frame.pixelsPerMetre, local);
}

}  // namespace ovrak::mapping
