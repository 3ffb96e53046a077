#pragma once
// What the source table shares: the frame size, the colour chunk's palette,
// tail and dither on the CPU, the layer's rate and flash envelope, and the
// shape of a case.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "ColourMaths.h"

namespace ovrak::test {

namespace cc = cpucolor;

constexpr int kSrcW = 64;
constexpr int kSrcH = 36;
constexpr float kSrcSkip = std::numeric_limits<float>::quiet_NaN();

inline cc::V4 srcPaletteA(cc::V3 a, float aa, cc::V3 b, float ab, float t, float bias) {
  const float s = std::pow(std::clamp(t, 0.f, 1.f), std::exp2((0.5f - bias) * 4.f));
  const cc::V3 la = cc::toLinear(a), lb = cc::toLinear(b);
  const float wx = (1 - s) * aa, wy = s * ab, al = wx + wy;
  cc::V3 rgb{};
  for (int i = 0; i < 3; ++i) rgb[i] = al > 1e-6f ? (la[i] * wx + lb[i] * wy) / al : la[i] + (lb[i] - la[i]) * s;
  const cc::V3 out = cc::toSrgb(rgb);
  return {out[0], out[1], out[2], al};
}

inline cc::V4 srcTail(cc::V3 c, float bri, float op) {
  cc::V3 lin = cc::toLinear(c);
  for (float& v : lin) v *= std::max(bri, 0.f);
  const cc::V3 s = cc::toSrgb(lin);
  return {std::clamp(s[0], 0.f, 1.f), std::clamp(s[1], 0.f, 1.f), std::clamp(s[2], 0.f, 1.f), std::clamp(op, 0.f, 1.f)};
}

inline float srcDither(float fx, float fy) {
  const float inner = fx * 0.06711056f + fy * 0.00583715f;
  const float f = 52.9829189f * (inner - std::floor(inner));
  return (f - std::floor(f) - 0.5f) / 255.f;
}

inline float srcFract(float x) { return x - std::floor(x); }
inline bool srcNearWhole(float x, float eps) { return std::fabs(x - std::round(x)) < eps; }

// The layer's head values a case sets, with the source's defaults.
struct SrcHead {
  cc::V3 a, b;
  float alphaA = 1, alphaB = 1, mix = 0, intensity = 1, brightness = 1, opacity = 1;
};

// The flash envelope `seconds` after a press taken in the first frame.
inline float srcEnvelope(float decay, double seconds) {
  const double tau = 0.05 * std::exp2(5.3 * std::clamp(double(decay), 0.0, 1.0));
  return float(std::exp(-4.6 * seconds / tau));
}

inline float srcRate(float speed) {
  const float a = std::min(std::fabs(speed), 1.f);
  if (a == 0) return 0;
  return std::copysign(std::exp2(8 * a - 3), speed);
}

// What a pixel must show: (u, v) the pixel centre in 0..1, (fx, fy) in pixels.
using SrcFormula = std::function<cc::V4(float u, float v, float fx, float fy)>;

struct SrcCase {
  const char* plugin;
  std::vector<std::pair<int, float>> params;
  int flashIndex = -1;  // pressed before the first frame when set
  double seconds = 0;
  SrcFormula formula;
  const char* what = "";
  bool sparse = false;  // the formula leaves out edges: a quarter of the frame is enough
};

inline float srcSmooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

// The case played through the program's FFGL host from time 0 at `fps` to its
// time; the last frame read back (RGBA, kSrcW x kSrcH), empty when it did not load.
std::vector<std::uint8_t> srcPlay(const SrcCase& c, int fps);

// The cases of the sources drawn from fields, cells and lattices.
std::vector<SrcCase> srcFieldCases();

}  // namespace ovrak::test
