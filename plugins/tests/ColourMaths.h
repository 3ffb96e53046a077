#pragma once
// The colour chunk's formulas on the CPU, written from their definitions, for
// comparing the GLSL chunk and the effects' pictures against.
#include <algorithm>
#include <array>
#include <cmath>

namespace ovrak::test::cpucolor {

using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

inline float luma(V3 c) { return c[0] * 0.2126f + c[1] * 0.7152f + c[2] * 0.0722f; }
inline V3 map3(V3 c, float (*f)(float)) { return {f(c[0]), f(c[1]), f(c[2])}; }
inline V3 toLinear(V3 c) {
  return map3(c, [](float x) { return std::pow(std::max(x, 0.f), 2.2f); });
}
inline V3 toSrgb(V3 c) {
  return map3(c, [](float x) { return std::pow(std::max(x, 0.f), 1.f / 2.2f); });
}
inline V3 brightness(V3 c, float v) { return {c[0] + v, c[1] + v, c[2] + v}; }
inline V3 contrast(V3 c, float v) {
  const float k = 1.f + std::clamp(v, -1.f, 1.f);
  V3 r{};
  for (int i = 0; i < 3; ++i) r[i] = (c[i] - 0.5f) * k * k + 0.5f;
  return r;
}
inline V3 gamma(V3 c, float g) {
  V3 r{};
  for (int i = 0; i < 3; ++i) r[i] = std::pow(std::max(c[i], 0.f), 1.f / std::max(g, 1e-4f));
  return r;
}
inline V3 saturate(V3 c, float v) {
  const float y = luma(c);
  V3 r{};
  for (int i = 0; i < 3; ++i) r[i] = y + (c[i] - y) * (1.f + v);
  return r;
}
inline V3 hueRotate(V3 c, float degrees) {
  const float y = c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f;
  const float i = c[0] * 0.595716f - c[1] * 0.274453f - c[2] * 0.321263f;
  const float q = c[0] * 0.211456f - c[1] * 0.522591f + c[2] * 0.311135f;
  const float r = degrees * 3.1415927f / 180.f;
  const float i2 = i * std::cos(r) - q * std::sin(r);
  const float q2 = i * std::sin(r) + q * std::cos(r);
  return {y + 0.956295720f * i2 + 0.621024416f * q2, y - 0.272122099f * i2 - 0.647380597f * q2,
          y - 1.106989017f * i2 + 1.704614998f * q2};
}
inline V3 temperature(V3 c, float temp, float tint) {
  V3 gain{std::exp2(0.5f * temp), std::exp2(-0.5f * tint), std::exp2(-0.5f * temp)};
  const float n = luma(gain);
  V3 lin = toLinear(c);
  for (int i = 0; i < 3; ++i) lin[i] *= gain[i] / n;
  return toSrgb(lin);
}
inline float levels1(float c, float inBlack, float inWhite, float g, float outBlack, float outWhite) {
  const float w = std::max(inWhite, inBlack + 1e-3f);
  float x = std::clamp((c - inBlack) / (w - inBlack), 0.f, 1.f);
  x = std::pow(x, 1.f / std::max(g, 1e-4f));
  return outBlack + (outWhite - outBlack) * x;
}
inline float softStep(float x, float level, float softness) {
  if (softness <= 0) return x >= level ? 1.f : 0.f;
  const float e0 = level - softness / 2, e1 = level + softness / 2;
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3 - 2 * t);
}
inline float posterize(float t, float bands) {
  if (bands < 2) return t;
  return std::min(std::floor(std::clamp(t, 0.f, 1.f) * bands), bands - 1) / std::max(1.f, bands - 1);
}
inline float choke(float matte, float k) {
  if (matte >= 1) return 1;
  if (matte <= 0) return 0;
  k = std::clamp(k, -1.f, 1.f);
  if (k >= 0) return std::clamp((matte - k) / std::max(1 - k, 1e-3f), 0.f, 1.f);
  return std::clamp(matte / std::max(1 + k, 1e-3f), 0.f, 1.f);
}
inline V4 over(V4 top, V4 ground) {
  const float ta = std::clamp(top[3], 0.f, 1.f);
  const float ga = std::clamp(ground[3], 0.f, 1.f) * (1 - ta);
  const float a = ta + ga;
  if (a <= 1e-6f) return {0, 0, 0, 0};
  return {(top[0] * ta + ground[0] * ga) / a, (top[1] * ta + ground[1] * ga) / a, (top[2] * ta + ground[2] * ga) / a, a};
}
inline V4 blend(V4 dst, V4 src, int mode) {
  const float sa = std::clamp(src[3], 0.f, 1.f), da = std::clamp(dst[3], 0.f, 1.f);
  const float a = sa + da * (1 - sa);
  V4 r{0, 0, 0, a};
  for (int i = 0; i < 3; ++i) {
    float b = src[i];
    if (mode == 1) b = dst[i] + src[i];
    if (mode == 2) b = dst[i] + src[i] - dst[i] * src[i];
    if (mode == 3) b = std::max(dst[i], src[i]);
    const float cp = src[i] * sa * (1 - da) + dst[i] * da * (1 - sa) + sa * da * b;
    r[i] = a > 0 ? cp / a : 0;
  }
  return r;
}
inline float keyChroma(V3 c, V3 key, float tol, float soft, float lumaWeight) {
  auto ycc = [](V3 x) {
    const float y = luma(x);
    return V3{y, (x[2] - y) / 1.8556f, (x[0] - y) / 1.5748f};
  };
  const V3 p = ycc(c), k = ycc(key);
  const float d = std::sqrt((p[1] - k[1]) * (p[1] - k[1]) + (p[2] - k[2]) * (p[2] - k[2]) +
                            lumaWeight * lumaWeight * (p[0] - k[0]) * (p[0] - k[0]));
  tol = std::max(tol, 0.f);
  soft = std::clamp(soft, 0.f, 1.f);
  return softStep(d, tol * (1 - 0.5f * soft), tol * soft);
}

inline float channel(V3 c, float a, int which) {
  switch (which) {
    case 1: return c[0];
    case 2: return c[1];
    case 3: return c[2];
    case 4: return a;
    case 5: return std::max({c[0], c[1], c[2]});
    case 6: return std::min({c[0], c[1], c[2]});
    default: return luma(c);
  }
}
inline V3 ramp3(float t, V3 s, V3 m, V3 h, float midpoint) {
  const float x = std::clamp(t, 0.f, 1.f);
  const float mp = std::clamp(midpoint, 1e-3f, 1.f - 1e-3f);
  const V3 ls = toLinear(s), lm = toLinear(m), lh = toLinear(h);
  V3 lin{};
  for (int i = 0; i < 3; ++i)
    lin[i] = x < mp ? ls[i] + (lm[i] - ls[i]) * (x / mp) : lm[i] + (lh[i] - lm[i]) * ((x - mp) / (1 - mp));
  return toSrgb(lin);
}
inline V4 matteOut(V3 c, float a, float matte, bool keepAlpha, bool showMatte) {
  const float m = std::clamp(matte, 0.f, 1.f);
  if (showMatte) return {m, m, m, 1};
  return {c[0], c[1], c[2], keepAlpha ? a * m : m};
}
inline V3 spill(V3 c, V3 key, float amount) {
  const float hi = std::max({key[0], key[1], key[2]}), lo = std::min({key[0], key[1], key[2]});
  if (hi - lo < 1e-3f) return c;
  V3 r = c;
  if (key[1] >= key[0] && key[1] >= key[2]) r[1] = std::min(c[1], 0.5f * (c[0] + c[2]));
  else if (key[0] >= key[2]) r[0] = std::min(c[0], 0.5f * (c[1] + c[2]));
  else r[2] = std::min(c[2], 0.5f * (c[0] + c[1]));
  const float t = std::clamp(amount, 0.f, 1.f);
  return {c[0] + (r[0] - c[0]) * t, c[1] + (r[1] - c[1]) * t, c[2] + (r[2] - c[2]) * t};
}

}  // namespace ovrak::test::cpucolor
