#pragma once
// Mask outlines as 8-bit coverage pictures. Plain computation on the calling
// thread, no shared state.
#include <cstdint>
#include <string_view>
#include <vector>

#include "ovrak/mapping/MaskOutline.h"

namespace ovrak::mapping {

struct RasterPoint {
  double x = 0, y = 0;
};
using RasterPolygon = std::vector<RasterPoint>;

// Fills `out` with width x height coverage bytes, row 0 first (row 0 is the
// bottom of the masked area): 255 where the outline covers a pixel, 0 where
// it does not, the covered fraction between; with `inverted` each byte is 255
// minus that. `text` is the {"points":[...]} form or the {"polys":[...]} form.
// False, with `out` untouched, when the text reads as no polygon of at least
// three points.
bool rasterizeOutline(std::string_view text, int width, int height, bool inverted, std::vector<std::uint8_t>& out);

// The outline scaled into raster units, curves split into straight pieces of at
// most `tolerance` pixels' error (at most 256 per segment).
void flattenOutline(const MaskOutline& outline, double sx, double sy, double tolerance, RasterPolygon& out);
// Coverage of the polygons of at least three points, in raster units, as rasterizeOutline gives it.
void accumulatePolygons(const std::vector<RasterPolygon>& polygons, int width, int height, bool inverted,
                        std::vector<std::uint8_t>& out);

}  // namespace ovrak::mapping
