// The recolouring of the palette chunk in float, in the GLSL's own order of
// operations so the two agree to a fraction of an 8-bit step.
#include "ovrak/palettes/Recolour.h"

#include <algorithm>
#include <cmath>

namespace ovrak::palettes {
namespace {

constexpr float kRcEps = 1e-5f;
constexpr float kRcRampGain = 2.f;
constexpr float kRcSnapEps = 1e-4f;
constexpr float kRcSnapGain = 2.f;
constexpr float kRcChromaPull = 0.f;
constexpr float kRcLightPull = 0.f;
constexpr float kRcGreyKnee = 0.04f;
constexpr int kRcGamutIters = 2;

float rcDecode(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }
float rcCbrt(float x) { return std::cbrt(std::max(x, 0.f)); }
float rcLength(float a, float b) { return std::sqrt(a * a + b * b); }
int rcCount(const ZcPalette& p) { return int(std::floor(p.info[0] + 0.5f)); }

Vec3 rcLinearToOklab(Vec3 c) {
  const float l = rcCbrt(0.4122214708f * c[0] + 0.5363325363f * c[1] + 0.0514459929f * c[2]);
  const float m = rcCbrt(0.2119034982f * c[0] + 0.6806995451f * c[1] + 0.1073969566f * c[2]);
  const float s = rcCbrt(0.0883024619f * c[0] + 0.2817188376f * c[1] + 0.6299787005f * c[2]);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

Vec3 rcApply(Vec3 lab, const ZcPalette& p, const RecolourSettings& s) {
  return s.mode == kRecolourSnap ? paletteSnap(lab, p) : paletteMap(lab, p, s.keep, s.stepped, s.range);
}

}  // namespace

float linearToSrgbExact(float y) {
  y = std::clamp(y, 0.f, 1.f);
  return y <= 0.0031308f ? 12.92f * y : 1.055f * std::pow(y, 1.f / 2.4f) - 0.055f;
}

Vec3 srgbToOklab(Vec3 c) {
  for (float& v : c) v = rcDecode(std::clamp(v, 0.f, 1.f));
  return rcLinearToOklab(c);
}

Vec3 oklabToLinear(Vec3 q) {
  float l = q[0] + 0.3963377774f * q[1] + 0.2158037573f * q[2];
  float m = q[0] - 0.1055613458f * q[1] - 0.0638541728f * q[2];
  float s = q[0] - 0.0894841775f * q[1] - 1.2914855480f * q[2];
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

float paletteT(float L, const std::array<float, 4>& range) {
  const float u = L * range[1] + ((0.5f - 0.5f * range[1]) + range[0]);
  const float t = (u < 0.f || u > 1.f) ? u - std::floor(u) : u;
  return range[2] > 0.5f ? 1.f - t : t;
}

Vec3 paletteMap(Vec3 lab, const ZcPalette& p, bool keep, bool stepped, const std::array<float, 4>& range) {
  const int n = rcCount(p);
  if (n < 2) return lab;
  const float L = std::clamp(lab[0], 0.f, 1.f);
  const float t = paletteT(L, range);
  Vec3 r;
  if (stepped) {
    const auto& q = p.ramp[std::size_t(std::clamp(int(std::floor(t * float(n))), 0, n - 1))];
    r = {q[0], q[1], q[2]};
  } else {
    const int segs = range[3] > 0.5f ? n : n - 1;
    const float x = t * float(segs);
    const int i = std::clamp(int(std::floor(x)), 0, segs - 1);
    const float u = x - float(i);
    const int i1 = i + 1 < n ? i + 1 : 0;
    std::array<float, 4> q{};
    for (std::size_t k = 0; k < 4; ++k) q[k] = p.ramp[std::size_t(i)][k] * (1.f - u) + p.ramp[std::size_t(i1)][k] * u;
    const float g = std::min(q[3] / std::max(rcLength(q[1], q[2]), kRcEps), kRcRampGain);
    r = {q[0], q[1] * g, q[2] * g};
  }
  if (keep) {
    const float k = std::min({1.f, L / std::max(r[0], kRcEps), (1.f - L) / std::max(1.f - r[0], kRcEps)});
    r = {L, r[1] * k, r[2] * k};
  }
  return r;
}

Vec3 paletteSnap(Vec3 lab, const ZcPalette& p) {
  if (rcCount(p) < 2) return lab;
  const float C = rcLength(lab[1], lab[2]);
  const float hx = lab[1] / std::max(C, kRcEps), hy = lab[2] / std::max(C, kRcEps);
  float W = 0.f, Dx = 0.f, Dy = 0.f, Lt = 0.f, Ct = 0.f;
  for (std::size_t k = 0; k < 8; ++k) {
    const auto& hk = p.hue[k];
    const float d = std::max(1.f - (hx * hk[0] + hy * hk[1]), 0.f);
    const float r = 1.f / (d + kRcSnapEps);
    const float m = p.weight[k / 4][k % 4] * r * r;
    W += m;
    Dx += m * hk[0];
    Dy += m * hk[1];
    Lt += m * hk[2];
    Ct += m * hk[3];
  }
  const float iw = 1.f / std::max(W, 1e-20f);
  Dx *= iw, Dy *= iw, Lt *= iw, Ct *= iw;
  const float g = std::min(1.f / std::max(rcLength(Dx, Dy), kRcEps), kRcSnapGain);
  const float e = std::clamp(C / kRcGreyKnee, 0.f, 1.f);
  const float knee = e * e * (3.f - 2.f * e);
  const float Co = C + (Ct - C) * kRcChromaPull * knee;
  const float Lo = lab[0] + (Lt - lab[0]) * kRcLightPull * knee;
  const float P = p.info[1];
  return {lab[0] * (1.f - P) + Lo * P, lab[1] * (1.f - P) + Co * Dx * g * P, lab[2] * (1.f - P) + Co * Dy * g * P};
}

Vec3 paletteGamutFit(Vec3 lab) {
  const float L = std::clamp(lab[0], 0.f, 1.f);
  const float grey = L * L * L;
  float s = 1.f;
  Vec3 v = oklabToLinear({L, lab[1], lab[2]});
  for (int i = 0; i < kRcGamutIters; ++i) {
    const float hi = std::max({v[0], v[1], v[2]});
    const float lo = std::min({v[0], v[1], v[2]});
    float k = 1.f;
    if (hi > 1.f) k = std::min(k, (1.f - grey) / (hi - grey));
    if (lo < 0.f) k = std::min(k, grey / (grey - lo));
    s *= k;
    v = oklabToLinear({L, lab[1] * s, lab[2] * s});
  }
  for (float& x : v) x = std::clamp(x, 0.f, 1.f);
  return v;
}

Vec3 recolour(Vec3 c, const ZcPalette& p0, const ZcPalette& p1, const RecolourSettings& s) {
  if (p0.info[0] < 1.5f && s.fade <= 0.f) return c;
  const Vec3 lab = srgbToOklab(c);
  Vec3 r = rcApply(lab, p0, s);
  if (s.fade > 0.f) {
    const Vec3 r1 = rcApply(lab, p1, s);
    for (std::size_t k = 0; k < 3; ++k) r[k] = r[k] * (1.f - s.fade) + r1[k] * s.fade;
  }
  const Vec3 fit = paletteGamutFit(r);
  Vec3 out;
  for (std::size_t k = 0; k < 3; ++k) out[k] = c[k] * (1.f - s.amount) + linearToSrgbExact(fit[k]) * s.amount;
  return out;
}

}  // namespace ovrak::palettes
