// Fixture overlap on the canvas: every pixel into a uniform hash grid, then
// each pixel of a changed fixture looks at its nine neighbouring cells.
#include "ovrak/led/Overlap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "ovrak/led/Geometry.h"

namespace led_ent {

namespace {

struct OvCellHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& c) const {
    return std::hash<std::int64_t>()((c.first * 73856093) ^ (c.second * 19349663));
  }
};

// Numbers equal as numbers: NaN equals nothing.
bool ovSameTransform(const zorp::led::Transform& a, const zorp::led::Transform& b) {
  return a.x == b.x && a.y == b.y && a.rot == b.rot && a.sx == b.sx && a.sy == b.sy && a.mirror == b.mirror;
}

bool ovUnchanged(const zorp::led::Fixture& f, const zorp::led::Rig& before, const PlacementMap& placedBefore,
                 const PlacementMap& placedAfter) {
  const zorp::led::Fixture* old = before.findFixture(f.id);
  if (!old) return false;
  if (old->model != f.model || old->hasInlineModel != f.hasInlineModel) return false;
  if (f.hasInlineModel && !(old->inlineModel == f.inlineModel)) return false;
  const auto a = placedBefore.find(f.id), b = placedAfter.find(f.id);
  if ((a == placedBefore.end()) != (b == placedAfter.end())) return false;
  if (a != placedBefore.end() && !ovSameTransform(a->second, b->second)) return false;
  return old->footprint == f.footprint;
}

}  // namespace

PlacedPixels placedPixels(const zorp::led::Rig& rig, const zorp::led::Library& library,
                          const zorp::led::Fixture& fixture, const PlacementMap& placements) {
  PlacedPixels out;
  const zorp::led::Model* model = rig.modelOf(library, fixture);
  const auto at = placements.find(fixture.id);
  if (!model || at == placements.end()) return out;
  const zorp::led::ModelPixels pixels = zorp::led::modelPixels(*model);
  const std::vector<zorp::led::ModelPoint> placed = zorp::led::placePixels(pixels, at->second);
  out.points.reserve(placed.size());
  for (const zorp::led::ModelPoint& p : placed) out.points.push_back({p.x, p.y});
  const zorp::led::Transform& t = at->second;
  out.radius = fixture.footprint > 0 ? fixture.footprint
                                     : zorp::led::halfSpan(pixels.pitch * std::max(std::abs(t.sx), std::abs(t.sy)));
  return out;
}

OverlapVerdict checkFixtureOverlap(const zorp::led::Rig& before, const PlacementMap& placedBefore,
                                   const zorp::led::Rig& after, const PlacementMap& placedAfter,
                                   const zorp::led::Library& library) {
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.fixtures.size(); ++i)
    if (!ovUnchanged(after.fixtures[i], before, placedBefore, placedAfter)) changed.push_back(i);
  if (changed.empty()) return {};

  std::vector<PlacedPixels> placed;
  placed.reserve(after.fixtures.size());
  double size = 0;
  for (const zorp::led::Fixture& f : after.fixtures) {
    placed.push_back(placedPixels(after, library, f, placedAfter));
    size = std::max(size, 2 * placed.back().radius);
  }
  if (!(size > 0)) return {};

  using Cell = std::pair<std::int64_t, std::int64_t>;
  auto cellOf = [size](double v) { return static_cast<std::int64_t>(std::floor(v / size)); };
  std::unordered_map<Cell, std::vector<std::pair<std::uint32_t, std::uint32_t>>, OvCellHash> grid;
  for (std::size_t f = 0; f < placed.size(); ++f)
    for (std::size_t p = 0; p < placed[f].points.size(); ++p) {
      const auto& pt = placed[f].points[p];
      grid[{cellOf(pt[0]), cellOf(pt[1])}].emplace_back(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(p));
    }

  for (std::size_t w : changed) {
    for (const auto& pt : placed[w].points) {
      const std::int64_t cx = cellOf(pt[0]), cy = cellOf(pt[1]);
      for (std::int64_t gx = cx - 1; gx <= cx + 1; ++gx)
        for (std::int64_t gy = cy - 1; gy <= cy + 1; ++gy) {
          const auto cell = grid.find({gx, gy});
          if (cell == grid.end()) continue;
          for (const auto& [l, p] : cell->second) {
            if (l == w) continue;
            const auto& other = placed[l].points[p];
            const double reach = placed[l].radius + placed[w].radius - 0.000001;
            if (std::abs(pt[0] - other[0]) < reach && std::abs(pt[1] - other[1]) < reach)
              return {true, "fixture '" + after.fixtures[w].name + "' would overlap '" + after.fixtures[l].name +
                                "' (led/overlapForbid is on \xE2\x80\x94 move it clear or turn the forbid off)"};
          }
        }
    }
  }
  return {};
}

}  // namespace led_ent
