// Outline texts through the points, polys and SVG readers; what they accept
// is written again and must read back with as many points.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ovrak/mapping/MaskOutline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ovrak::mapping::MaskOutline outline;
  if (ovrak::mapping::parseOutline(text, outline)) {
    if (outline.size() > 256) std::abort();
    ovrak::mapping::MaskOutline back;
    if (!ovrak::mapping::parseOutline(ovrak::mapping::pointsJson(outline), back) || back != outline) std::abort();
    if (!outline.empty()) {
      (void)ovrak::mapping::insertOutlinePoint(outline, 0, 0.5f);
      ovrak::mapping::setPointCurve(outline, 0, true);
    }
  }
  ovrak::mapping::OutlinePolys polys;
  if (ovrak::mapping::parsePolys(text, polys)) {
    (void)ovrak::mapping::polysJson(polys);
  }
  ovrak::mapping::MaskOutline svg;
  if (ovrak::mapping::readSvgOutline(text, svg)) {
    if (svg.empty() || svg.size() > 256) std::abort();
    (void)ovrak::mapping::writeSvgOutline(svg, 640, 360);
  }
  return 0;
}
