#pragma once
// Each slice's warp in ready-to-draw form, rebuilt on the engine thread only
// when the slice's warp text changes. Engine thread only, no locks.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "ovrak/EntityParts.h"
#include "ovrak/mapping/MappingTypes.h"
#include "ovrak/mapping/WarpMap.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::mapping {

inline constexpr int kMappingSlots = 8;
inline constexpr int kMaxSlices = 256;

struct FacesKey {
  bool valid = false;
  std::uint32_t meshVersion = 0;
  std::string faces;
  float canvasWidth = 0.f, canvasHeight = 0.f;
};

struct SliceGeometryEntry {
  std::string warpText;
  WarpGeom geom;
  WarpMap map;
  SliceMesh mesh;
  std::uint32_t meshVersion = 0;
  std::uint64_t rebuilds = 0;
  bool valid = false;
  // Index m for input mask m, 6 + m for output mask m; kept by the engine feed.
  std::array<std::string, 12> maskFiles;
  std::array<std::string, 12> maskOutlines;
  std::array<FacesKey, 12> facesKeys;
  // The input rect an empty warp text was built from.
  std::array<float, 5> builtRect{};
};

// 8 x 256 entries that never move, so pointers into them stay valid.
class SliceGeometryCache {
 public:
  SliceGeometryCache();
  SliceGeometryEntry& at(int slot, int slice) { return (*entries_)[std::size_t(slot) * kMaxSlices + std::size_t(slice)]; }
  const SliceGeometryEntry& at(int slot, int slice) const {
    return (*entries_)[std::size_t(slot) * kMaxSlices + std::size_t(slice)];
  }

 private:
  std::unique_ptr<std::array<SliceGeometryEntry, kMappingSlots * kMaxSlices>> entries_;
};

// The process-wide table; created on first use.
SliceGeometryCache& sliceGeometryCache();

// The corners of an input rect (centre, size, rotation in degrees) in corner order.
std::array<Vec2f, 4> rectCorners(float cx, float cy, float w, float h, float rotDegrees);

// Rebuilds every entry whose warp text (or, for an empty text, input rect) changed;
// a refused text keeps the previous placement and writes one line to `err`.
void refreshSliceGeometry(const StateTree& tree, SliceGeometryCache& cache, std::ostream& err);

class MappingEnginePart : public EnginePartBase {
 public:
  void frame(const EngineFrame& frame) override;
};

}  // namespace ovrak::mapping
