// The palette text of the palette effect and the tree: any bytes read as a
// palette, its colours turned into the chunk's uniforms.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ovrak/palettes/PaletteUniforms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ovrak::parseHexColour(text);
  const auto palette = ovrak::parsePaletteText(text);
  if (!palette) return 0;
  if (palette->count < 0 || palette->count > 8) std::abort();
  for (bool sorted : {false, true}) {
    const ovrak::ZcPalette u = ovrak::palettes::makeUniforms(*palette, sorted);
    const float* f = &u.ramp[0][0];
    for (int i = 0; i < 19 * 4; ++i)
      if (!std::isfinite(f[i])) std::abort();
    if (palette->count == 0 && u.info[0] != 0.f) std::abort();
  }
  return 0;
}
