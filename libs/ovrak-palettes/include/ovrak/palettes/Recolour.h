#pragma once
// The palette chunk's recolouring on the CPU, step for step the same formulas
// as the GLSL (zorp/gpu/PaletteGlsl.h): a change to one is made to both.
// Pure functions, any thread.
#include <array>

#include "zorp/gpu/PaletteGlsl.h"

namespace ovrak::palettes {

using Vec3 = std::array<float, 3>;

inline constexpr int kRecolourMap = 0;
inline constexpr int kRecolourSnap = 1;

struct RecolourSettings {
  int mode = kRecolourMap;  // kRecolourMap or kRecolourSnap
  float fade = 0.f;         // 0 the first palette alone, 1 the second alone
  float amount = 1.f;       // 0 the colour unchanged, 1 the palette's
  bool keep = false;        // Map keeps the picture's lightness
  bool stepped = false;     // Map in flat bands
  std::array<float, 4> range{0.f, 1.f, 0.f, 0.f};  // Map's offset, spread, reverse, blend wrap
};

// Exact sRGB curves and OKLab.
Vec3 srgbToOklab(Vec3 srgb);
Vec3 oklabToLinear(Vec3 lab);
float linearToSrgbExact(float y);

// Map's position on the ramp for a lightness.
float paletteT(float L, const std::array<float, 4>& range);
Vec3 paletteMap(Vec3 lab, const ZcPalette& p, bool keep, bool stepped, const std::array<float, 4>& range);
Vec3 paletteSnap(Vec3 lab, const ZcPalette& p);
// OKLab to linear RGB in 0..1.
Vec3 paletteGamutFit(Vec3 lab);

// A straight sRGB colour recoloured with `p0`, fading toward `p1` (read only
// while fade is above 0).
Vec3 recolour(Vec3 srgb, const ZcPalette& p0, const ZcPalette& p1, const RecolourSettings& s);

}  // namespace ovrak::palettes
