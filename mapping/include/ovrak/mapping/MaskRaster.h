#pragma once
// Mask outlines as 8-bit coverage pictures. Plain computation on the calling
// thread, no shared state.
#include <cstdint>
#include <string_view>
#include <vector>

namespace ovrak::mapping {

// Fills `out` with width x height coverage bytes, row 0 first (row 0 is the
// bottom of the masked area): 255 where the outline covers a pixel, 0 where
// it does not, the covered fraction between; with `inverted` each byte is 255
// minus that. `text` is the {"points":[...]} form or the {"polys":[...]} form.
// False, with `out` untouched, when the text reads as no polygon of at least
// three points.
bool rasterizeOutline(std::string_view text, int width, int height, bool inverted, std::vector<std::uint8_t>& out);

}  // namespace ovrak::mapping
