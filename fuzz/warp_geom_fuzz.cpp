// Warp texts through the reader, then whatever it accepts through compile,
// tessellation, mapping both ways and the writer, whose text must read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ovrak/mapping/WarpMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ovrak::mapping::WarpGeom geom;
  if (!ovrak::mapping::parseWarpGeom(text, geom)) return 0;
  const ovrak::mapping::WarpMap map = ovrak::mapping::WarpMap::compile(geom);
  ovrak::mapping::SliceMesh mesh;
  map.tessellate(mesh);
  if (mesh.vertices.size() > 65535) std::abort();
  for (std::uint16_t i : mesh.indices)
    if (i >= mesh.vertices.size()) std::abort();
  for (float u : {0.f, 0.37f, 1.f}) {
    const ovrak::mapping::Vec2f q = map.map(u, 0.61f);
    (void)map.unmap(q);
    (void)map.faceAt(q);
  }
  // Numbers past the float range were stored as infinities and come back as 0, so
  // the first rewrite may differ; from then on the text is fixed.
  ovrak::mapping::WarpGeom again, third;
  if (!ovrak::mapping::parseWarpGeom(ovrak::mapping::formatWarpGeom(geom), again)) std::abort();
  const std::string written = ovrak::mapping::formatWarpGeom(again);
  if (!ovrak::mapping::parseWarpGeom(written, third)) std::abort();
  if (ovrak::mapping::formatWarpGeom(third) != written) std::abort();
  return 0;
}
