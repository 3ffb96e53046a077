#include "ovrak/mapping/SliceGeometry.h"

#include <cmath>
#include <iostream>
#include <numbers>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

struct SliceGeometryKeys {
  KeyId slices = keys::intern("slices");
  KeyId count = keys::intern("count");
  KeyId geom = keys::intern("geom");
  KeyId in = keys::intern("in");
  std::array<KeyId, 5> rect{keys::intern("cx"), keys::intern("cy"), keys::intern("w"), keys::intern("h"),
                            keys::intern("rot")};
  std::array<KeyId, kMaxSlices> index{};
  SliceGeometryKeys() {
    for (int i = 0; i < kMaxSlices; ++i) index[std::size_t(i)] = keys::index(i);
  }
};

const SliceGeometryKeys& sliceGeometryKeys() {
  static const SliceGeometryKeys k;
  return k;
}

const std::string kNoText;

}  // namespace

SliceGeometryCache::SliceGeometryCache()
    : entries_(std::make_unique<std::array<SliceGeometryEntry, kMappingSlots * kMaxSlices>>()) {}

SliceGeometryCache& sliceGeometryCache() {
  static SliceGeometryCache cache;
  return cache;
}

std::array<Vec2f, 4> rectCorners(float cx, float cy, float w, float h, float rotDegrees) {
  const float a = w / 2.f, b = h / 2.f;
  const float t = rotDegrees * std::numbers::pi_v<float> / 180.f;
  const float c = std::cos(t), s = std::sin(t);
  return {Vec2f{cx - a * c + b * s, cy - a * s - b * c}, Vec2f{cx + a * c + b * s, cy + a * s - b * c},
          Vec2f{cx + a * c - b * s, cy + a * s + b * c}, Vec2f{cx - a * c - b * s, cy - a * s + b * c}};
}

void refreshSliceGeometry(const StateTree& tree, SliceGeometryCache& cache, std::ostream& err) {
  const SliceGeometryKeys& k = sliceGeometryKeys();
  for (int s = 0; s < kMappingSlots; ++s) {
    const StateNode* slot = tree.findNode(schema::mappingPath(s));
    const StateNode* slices = slot ? slot->child(k.slices) : nullptr;
    if (!slices) continue;
    const Property* countProp = slices->prop(k.count);
    const int n = countProp ? std::clamp(schema::roundedValue(countProp->fval), 0, kMaxSlices) : 0;
    for (int i = 0; i < n; ++i) {
      SliceGeometryEntry& e = cache.at(s, i);
      const StateNode* slice = slices->child(k.index[std::size_t(i)]);
      const Property* geomProp = slice ? slice->prop(k.geom) : nullptr;
      const std::string& text = geomProp ? geomProp->sval : kNoText;
      std::array<float, 5> rect{};
      if (text.empty()) {
        // An unwarped slice follows its input rect, so the rect is compared too.
        const StateNode* in = slice ? slice->child(k.in) : nullptr;
        for (std::size_t r = 0; r < 5; ++r) {
          const Property* p = in ? in->prop(k.rect[r]) : nullptr;
          rect[r] = p ? p->fval : 0.f;
        }
        if (e.valid && e.warpText.empty() && e.builtRect == rect) continue;
        e.geom = WarpGeom{};
        e.geom.corners = rectCorners(rect[0], rect[1], rect[2], rect[3], rect[4]);
      } else {
        if (e.valid && e.warpText == text) continue;
        WarpGeom parsed;
        if (!parseWarpGeom(text, parsed)) {
          err << "Mapping entity: Mapping " << (s + 1) << " slice " << i
              << " has unparseable geom; keeping the previous placement\n";
          continue;
        }
        e.geom = std::move(parsed);
      }
      e.map = WarpMap::compile(e.geom);
      e.map.tessellate(e.mesh);
      ++e.rebuilds;
      e.meshVersion = std::uint32_t(e.rebuilds);
      e.warpText = text;
      e.builtRect = rect;
      e.valid = true;
    }
  }
}

void MappingEnginePart::frame(const EngineFrame& frame) {
  if (frame.tree) refreshSliceGeometry(*frame.tree, sliceGeometryCache(), std::cerr);
}

}  // namespace ovrak::mapping
