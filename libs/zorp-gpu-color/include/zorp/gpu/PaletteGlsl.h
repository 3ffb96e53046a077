#pragma once
// The palette chunk shared by the compositor and the palette plug-in: its GLSL
// text, the uniform block of one palette and the lookup of its locations.
#include <array>

namespace ovrak {

// One palette as the chunk's uniform struct takes it: 19 vec4 in member order.
struct ZcPalette {
  std::array<std::array<float, 4>, 8> ramp{};  // (L, a, b, C) in OKLab, ramp order
  std::array<std::array<float, 4>, 8> hue{};   // (hx, hy, L, C) in written order
  std::array<std::array<float, 4>, 2> weight{};
  std::array<float, 4> info{};  // (ramp length or 0, presence, 0, 0)
};
static_assert(sizeof(ZcPalette) == 19 * 4 * sizeof(float));

// The palette chunk's GLSL text: struct ZcPalette, "uniform ZcPalette uPalette0;",
// "uniform ZcPalette uPalette1;" and zcPaletteRecolour. Its private names begin
// with zcp, so it pastes beside the colour chunk without a clash.
const char* paletteGlslSource();

namespace palettes {

// Locations of one ZcPalette uniform's four arrays (each the first element's).
struct PaletteLocations {
  int ramp = -1;
  int hue = -1;
  int weight = -1;
  int info = -1;

  // Needs a current GL context; `program` must be linked.
  static PaletteLocations find(unsigned program, const char* structName);
};

}  // namespace palettes
}  // namespace ovrak
