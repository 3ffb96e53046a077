// Outline decomposition and atlas building from random drawing commands: every
// band reference of every packed shape must land inside the textures.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FontStack.h"
#include "SlugAtlas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  slughorn::Atlas atlas(1024);
  std::size_t at = 0;
  auto coord = [&]() -> float {
    if (at + 2 > size) return 0.f;
    std::int16_t v;
    std::memcpy(&v, data + at, 2);
    at += 2;
    return float(v);
  };
  std::uint32_t shapes = 0;
  while (at < size && shapes < 64) {
    slughorn::ShapeDesc desc;
    zorp::text::CurveDecomposer dec;
    dec.target = &desc.curves;
    const int commands = data[at++] % 64;
    for (int c = 0; c < commands && at < size; ++c) {
      switch (data[at++] % 5) {
        case 0: dec.moveTo(coord(), coord()); break;
        case 1: dec.lineTo(coord(), coord()); break;
        case 2: dec.quadTo(coord(), coord(), coord(), coord()); break;
        case 3: dec.cubicTo(coord(), coord(), coord(), coord(), coord(), coord()); break;
        default: dec.closePath(); break;
      }
    }
    (void)atlas.addShape(slughorn::Key::numeric(shapes++), desc);
  }
  if (!atlas.build().ok()) return 0;
  const slughorn::TextureView bands = atlas.bandTexture(), curves = atlas.curveTexture();
  const auto* b = static_cast<const std::uint16_t*>(bands.bytes);
  const std::size_t bandTexels = std::size_t(bands.width) * std::size_t(bands.height);
  for (std::uint32_t k = 0; k < shapes; ++k) {
    const slughorn::ShapeInfo s = atlas.find(slughorn::Key::numeric(k));
    if (!s.found || s.curves->empty()) continue;
    const std::size_t block = std::size_t(s.texY) * 1024 + s.texX, headers = s.bandMaxX + s.bandMaxY + 2;
    if (block + 64 + headers > bandTexels) std::abort();
    for (std::size_t h = 0; h < headers; ++h) {
      const std::size_t n = b[(block + 64 + h) * 2], off = b[(block + 64 + h) * 2 + 1];
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t ref = block + off + i;
        if (ref >= bandTexels || b[ref * 2 + 1] >= curves.height) std::abort();
      }
    }
  }
  return 0;
}
