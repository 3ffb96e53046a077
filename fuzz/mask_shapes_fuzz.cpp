// Mask shape texts (the {"points":[...]} and {"polys":[...]} forms) through
// the rasteriser at a small size taken from the input's first byte.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ovrak/mapping/MaskRaster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int w = 1 + (data[0] & 31);
  const int h = 1 + (data[0] >> 5) * 9;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::uint8_t> out;
  if (ovrak::mapping::rasterizeOutline(text, w, h, (data[0] & 1) != 0, out)) {
    if (out.size() != static_cast<std::size_t>(w) * h) std::abort();
  } else if (!out.empty()) {
    std::abort();
  }
  return 0;
}
