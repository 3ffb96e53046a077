// Face-id texts, and the outline of the faces they name in a warp: the input's
// first line is the face-id text, the rest a warp text. Ids read back sorted,
// without repeats and within range through both writers; an outline that is
// made reads back as polygons of 3 or 4 points.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/mapping/FaceLists.h"
#include "ovrak/mapping/MaskOutline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view idsText = input.substr(0, cut);
  const std::string_view warpText = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  const std::vector<int> ids = ovrak::mapping::parseFaceIds(idsText);
  if (!std::is_sorted(ids.begin(), ids.end()) || std::adjacent_find(ids.begin(), ids.end()) != ids.end()) std::abort();
  for (int id : ids)
    if (id < 0 || id > 1000000000) std::abort();
  if (ovrak::mapping::parseFaceIds(ovrak::mapping::faceIdsText(ids)) != ids) std::abort();
  const std::string key = ovrak::mapping::faceIdsKey(ids);
  if (ovrak::mapping::parseFaceIds(key) != ids || ovrak::mapping::faceIdsKey(ovrak::mapping::parseFaceIds(key)) != key)
    std::abort();

  ovrak::mapping::WarpGeom geom;
  if (!ovrak::mapping::parseWarpGeom(warpText, geom)) return 0;
  const std::vector<int> missing = ovrak::mapping::missingFaceIds(geom, ids);
  if (missing.size() > ids.size()) std::abort();
  for (const bool outputSide : {false, true}) {
    const std::string outline = ovrak::mapping::facesOutline(geom, idsText, outputSide, 640.f, 0.f);
    if (outline.empty()) continue;
    ovrak::mapping::OutlinePolys polys;
    if (!ovrak::mapping::parsePolys(outline, polys)) std::abort();
    for (const auto& p : polys)
      if (p.size() != 3 && p.size() != 4) std::abort();
  }
  return 0;
}
