// The delivered sources through the program's FFGL host at 64 x 36: each frame
// is played from time 0 at 30 and at 60 frames per second to a chosen time and
// held against the source's formula computed on the CPU, one table for all; the
// two frame rates must give the same picture.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ColourMaths.h"
#include "SourceFormulas.h"
#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/hosts/FfglHost.h"
#include "ovrak/hosts/FfglLibrary.h"

namespace ovrak::test {
namespace {



SrcFormula solidFormula(SrcHead h, float speed, float phase, float flash, float decay, double seconds) {
  return [=](float, float, float, float) {
    cc::V4 base = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, h.mix, 0.5f);
    const double driftTurns = double(srcRate(speed)) * 0.00125 * seconds + phase;
    const float ang = float(driftTurns - std::floor(driftTurns)) * 6.28318530718f;
    const float k = 0.57735026919f;
    const cc::V3 c{base[0], base[1], base[2]};
    const cc::V3 kxc{k * (c[2] - c[1]), k * (c[0] - c[2]), k * (c[1] - c[0])};
    const float kd = k * (c[0] + c[1] + c[2]);
    for (int i = 0; i < 3; ++i) base[i] = c[i] * std::cos(ang) + kxc[i] * std::sin(ang) + k * kd * (1 - std::cos(ang));
    const cc::V3 src = h.mix < 0.5f ? h.b : h.a;
    const float f = std::clamp(std::fabs(h.mix - 0.5f) * 8, 0.f, 1.f);
    const float env = flash > 0 ? srcEnvelope(decay, seconds) : 0.f;
    const float fl = std::clamp(env * h.intensity, 0.f, 1.f);
    const cc::V4 accent{1 - (1 - src[0]) * f, 1 - (1 - src[1]) * f, 1 - (1 - src[2]) * f, fl};
    const cc::V4 o = cc::over(accent, base);
    return srcTail({o[0], o[1], o[2]}, h.brightness, h.opacity * o[3]);
  };
}

struct SrcGradient {
  int style = 0;
  float angle = 0, cx = 0.5f, cy = 0.5f;
  int wrap = 1;
  float bands = 0, speed = 0, phase = 0;
  bool flash = false;
  float decay = 0.25f;
};

SrcFormula gradientFormula(SrcHead h, SrcGradient g, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float aspect = float(kSrcW) / kSrcH;
    const float ang = -g.angle * 6.2831855f;
    const float px = (u - g.cx) * aspect, py = v - g.cy;
    float t = 0;
    bool seam = false;
    if (g.style == 1) {
      const float mc = std::hypot(std::max(g.cx, 1 - g.cx) * aspect, std::max(g.cy, 1 - g.cy));
      t = std::hypot(px, py) / std::max(mc, 1e-4f);
    } else if (g.style == 2) {
      t = srcFract((std::atan2(py, px) - ang) / (2 * 3.14159265359f) + 1);
      seam = srcNearWhole(t, 0.02f);
    } else {
      const float dx = std::cos(ang), dy = std::sin(ang);
      t = (px * dx + py * dy) / std::max(std::fabs(dx) * aspect + std::fabs(dy), 1e-4f) + 0.5f;
    }
    if (g.wrap != 0) t += float(double(srcRate(g.speed)) * 0.15 * seconds + g.phase);
    if (g.wrap == 1) {
      seam = seam || srcNearWhole(t, 0.02f);
      t = srcFract(t);
    } else if (g.wrap == 2) {
      t = 1 - std::fabs(srcFract(t * 0.5f) * 2 - 1);
    } else {
      t = std::clamp(t, 0.f, 1.f);
    }
    t = std::clamp((t - 0.5f) * std::clamp(h.intensity, 0.f, 1.f) + 0.5f, 0.f, 1.f);
    t += srcDither(fx, fy);
    const float bands = g.bands > 0.001f ? g.bands * 22 + 2 : 0;
    if (bands >= 2) {
      seam = seam || srcNearWhole(std::clamp(t, 0.f, 1.f) * bands, 0.05f);
      t = cc::posterize(t, bands);
    }
    if (seam) return {kSrcSkip, 0, 0, 0};
    const float fl = g.flash ? std::clamp(srcEnvelope(g.decay, seconds), 0.f, 1.f) : 0.f;
    t = t + (1 - 2 * t) * fl;
    cc::V3 colour{};
    float alpha = 1;
    if (g.style == 3) {
      const cc::V3 la = cc::toLinear(h.a), lb = cc::toLinear(h.b);
      cc::V4 pa{la[0] * h.alphaA, la[1] * h.alphaA, la[2] * h.alphaA, h.alphaA};
      cc::V4 pb{lb[0] * h.alphaB, lb[1] * h.alphaB, lb[2] * h.alphaB, h.alphaB};
      const float cu = std::clamp(u, 0.f, 1.f), cv = std::clamp(v, 0.f, 1.f);
      cc::V4 pm{};
      for (int i = 0; i < 4; ++i) {
        const float mid = (pa[i] + pb[i]) / 2;
        const float r0 = pa[i] + (mid - pa[i]) * cu, r1 = mid + (pb[i] - mid) * cu;
        pm[i] = r0 + (r1 - r0) * cv;
      }
      alpha = pm[3];
      cc::V3 lin{};
      for (int i = 0; i < 3; ++i) {
        const float m0 = la[i] + (lb[i] - la[i]) * 0.5f * cu, m1 = la[i] + (lb[i] - la[i]) * (0.5f + 0.5f * cu);
        lin[i] = pm[3] > 1e-6f ? pm[i] / pm[3] : m0 + (m1 - m0) * cv;
      }
      colour = cc::toSrgb(lin);
      const cc::V3 cl = cc::toLinear(colour);
      const cc::V3 comp = cc::toSrgb({la[0] + lb[0] - cl[0], la[1] + lb[1] - cl[1], la[2] + lb[2] - cl[2]});
      for (int i = 0; i < 3; ++i) colour[i] += (comp[i] - colour[i]) * fl;
    } else {
      const cc::V4 c = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, t, h.mix);
      colour = {c[0], c[1], c[2]};
      alpha = c[3];
    }
    return srcTail(colour, h.brightness, h.opacity * alpha);
  };
}

struct SrcChecker {
  float cellSize = 0.5f, zoom = 0.5f, rotation = 0;
  int motion = 0;
  float scrollAngle = 0.125f, flicker = 0, speed = 0;
  bool flash = false;
  float decay = 0.25f;
};

SrcFormula checkerFormula(SrcHead h, SrcChecker k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const double r = srcRate(k.speed);
    const double drift = k.motion == 0 ? r * 0.8 * seconds : 0;
    const double spin = k.motion == 1 ? r * 0.05 * seconds : 0;
    const double breathe = k.motion == 2 ? r * 0.12 * seconds : 0;
    double zoomExp = (k.zoom - 0.5) * 4.0;
    if (k.motion == 2) zoomExp *= std::sin(2 * 3.14159265358979 * (breathe - std::floor(breathe)));
    const float cell = float(std::max(0.25, std::exp2(k.cellSize * 4.5) * 16 * std::exp2(zoomExp) * kSrcH / 1080.0));
    const float theta = float(((spin - std::floor(spin)) + k.rotation) * 6.2831855);
    const double a = -double(k.scrollAngle) * 2 * 3.14159265358979;
    auto wrap = [](double x) { return float(x - std::floor(x / 1024) * 1024); };
    const float sx = wrap(std::cos(a) * -drift), sy = wrap(std::sin(a) * -drift);
    const float cx = (u - 0.5f) * kSrcW / cell + sx, cy = (v - 0.5f) * kSrcH / cell + sy;
    const float gx = cx * std::cos(theta) - cy * std::sin(theta), gy = cx * std::sin(theta) + cy * std::cos(theta);
    const float w = std::max((std::fabs(std::cos(theta)) + std::fabs(std::sin(theta))) / cell, 1e-5f);
    auto axis = [w](float g) {
      return 2 * (std::fabs(srcFract((g - 0.5f * w) * 0.5f) - 0.5f) - std::fabs(srcFract((g + 0.5f * w) * 0.5f) - 0.5f)) / w;
    };
    float val = 0.5f - 0.5f * axis(gx) * axis(gy);
    if (k.flicker >= 1) val = 1 - val;
    const float fl = k.flash ? srcEnvelope(k.decay, seconds) : 0.f;
    val = val + (1 - 2 * val) * std::clamp(fl, 0.f, 1.f);
    val = std::clamp((val - 0.5f) * std::max(h.intensity, 0.f) + 0.5f, 0.f, 1.f);
    const cc::V4 c = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, val + srcDither(fx, fy), 0.5f);
    return srcTail({c[0], c[1], c[2]}, h.brightness, h.opacity * c[3]);
  };
}

struct SrcPlasma {
  float complexity = 0.5f, zoom = 0.5f, cycle = 0.3f, speed = 0, phase = 0;
  bool flash = false;
  float decay = 0.25f;
};

// The pure sine sum (no warp).
SrcFormula plasmaFormula(SrcHead h, SrcPlasma k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    static const float dir[6][2] = {{1.0f, 0.0f},     {-0.5878f, 0.8090f},  {0.7071f, 0.7071f},
                                    {0.9511f, -0.3090f}, {-0.8090f, -0.5878f}, {0.1045f, 0.9945f}};
    static const float freq[6] = {1.00f, 1.37f, 0.83f, 1.91f, 2.53f, 0.61f};
    static const float speed[6] = {1.00f, -0.73f, 1.41f, -1.17f, 0.62f, -1.83f};
    const double e = k.flash ? srcEnvelope(k.decay, seconds) : 0.0;
    const double r = srcRate(k.speed);
    const float P = float(r * 0.2 * seconds + k.phase + 0.5 * e);
    const float C = float(r * 0.25 * std::clamp(k.cycle, 0.f, 1.f) * seconds + k.phase + 0.5 * e);
    const int terms = std::clamp(int(std::round(4 * std::clamp(k.complexity, 0.f, 1.f))) + 2, 2, 6);
    const float zoom = 6 * std::exp2(4 * (std::clamp(k.zoom, 0.f, 1.f) - 0.5f));
    const float px = (u - 0.5f) * kSrcW / kSrcH * zoom, py = (v - 0.5f) * zoom;
    float sum = 0;
    for (int i = 0; i < terms; ++i)
      sum += std::sin((px * dir[i][0] + py * dir[i][1]) * freq[i] + P * speed[i] * 6.28318530718f);
    float t = sum / float(terms);
    t = std::clamp(t * std::max(h.intensity, 0.f), -1.f, 1.f) * 0.5f + 0.5f;
    t = srcFract(t + C);
    t = 1 - std::fabs(2 * t - 1);
    t = std::clamp(t + srcDither(fx, fy), 0.f, 1.f);
    const cc::V4 c = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, t, h.mix);
    return srcTail({c[0], c[1], c[2]}, h.brightness, h.opacity * c[3]);
  };
}

struct SrcStripes {
  float angle = 0, count = 0.5f, duty = 0.5f, softness = 0;
  int alternate = 0;
  float speed = 0, phase = 0;
  bool flash = false;
  float decay = 0.25f;
};


// Without warp.
SrcFormula stripesFormula(SrcHead h, SrcStripes k, double seconds) {
  return [=](float u, float v, float, float) -> cc::V4 {
    const float aspect = float(kSrcW) / kSrcH;
    const float ang = -3.1415927f * k.angle;
    const float count = std::exp2(6 * std::clamp(k.count, 0.f, 1.f));
    const float env = k.flash ? srcEnvelope(k.decay, seconds) : 0.f;
    const float duty = std::min(std::clamp(k.duty, 0.f, 1.f) + 0.5f * h.intensity * env, 1.f);
    const float scroll = float(double(srcRate(k.speed)) * 0.5 * seconds + k.phase);
    const float dx = std::cos(ang), dy = std::sin(ang);
    const float extent = std::max(std::fabs(dx) * aspect + std::fabs(dy), 0.0001f);
    const float px = (u - 0.5f) * aspect, py = v - 0.5f;
    const float x = ((px * dx + py * dy) / extent + 0.5f) * count + scroll;
    const float aa = 2 * (std::fabs(dx * aspect / kSrcW) + std::fabs(dy / kSrcH)) / extent * count;
    const float d = std::fabs(srcFract(x) - 0.5f) * 2;
    const float w = std::max(0.5f * std::clamp(k.softness, 0.f, 1.f), std::max(aa, 0.00001f));
    const float e = duty * (1 + 2 * w) - w;
    const float cover = 1 - srcSmooth(e - w, e + w, d);
    float alpha = h.opacity;
    cc::V3 colour{};
    if (k.alternate == 1) {
      const float w2 = std::max(aa * 0.5f, 0.00001f);
      const float d2 = std::fabs(srcFract((x + 0.5f) * 0.5f) - 0.5f) * 2;
      const float parity = srcSmooth(0.5f - w2, 0.5f + w2, d2);
      const float wx = (1 - parity) * h.alphaA, wy = parity * h.alphaB, a = wx + wy;
      for (int i = 0; i < 3; ++i)
        colour[i] = a > 1e-6f ? (h.a[i] * wx + h.b[i] * wy) / a : h.a[i] + (h.b[i] - h.a[i]) * parity;
      alpha *= cover * a;
    } else if (k.alternate == 2) {
      colour = h.a;
      alpha *= cover * h.alphaA;
    } else {
      const cc::V4 c = srcPaletteA(h.b, h.alphaB, h.a, h.alphaA, cover, 0.5f);
      colour = {c[0], c[1], c[2]};
      alpha *= c[3];
    }
    return srcTail(colour, h.brightness, alpha);
  };
}

// The noise chunk's value and Perlin fields, written from the chunk's text.
using SrcV3 = std::array<float, 3>;
float srcHash13(SrcV3 p) {
  for (float& c : p) c = srcFract(c * 0.1031f);
  const float d = p[0] * (p[2] + 31.32f) + p[1] * (p[1] + 31.32f) + p[2] * (p[0] + 31.32f);
  for (float& c : p) c += d;
  return srcFract((p[0] + p[1]) * p[2]);
}
SrcV3 srcHash33(SrcV3 p) {
  p = {srcFract(p[0] * 0.1031f), srcFract(p[1] * 0.1030f), srcFract(p[2] * 0.0973f)};
  const float d = p[0] * (p[1] + 33.33f) + p[1] * (p[0] + 33.33f) + p[2] * (p[2] + 33.33f);
  for (float& c : p) c += d;
  return {srcFract((p[0] + p[1]) * p[2]) * 2 - 1, srcFract((p[0] + p[0]) * p[1]) * 2 - 1,
          srcFract((p[1] + p[0]) * p[0]) * 2 - 1};
}
float srcFade(float f) { return f * f * f * (f * (f * 6 - 15) + 10); }
float srcLerp(float a, float b, float t) { return a + (b - a) * t; }
float srcNoiseBase(int type, SrcV3 p) {
  const SrcV3 i{std::floor(p[0]), std::floor(p[1]), std::floor(p[2])};
  const SrcV3 f{p[0] - i[0], p[1] - i[1], p[2] - i[2]};
  const SrcV3 u{srcFade(f[0]), srcFade(f[1]), srcFade(f[2])};
  float corner[2][2][2];
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const SrcV3 at{i[0] + x, i[1] + y, i[2] + z};
        if (type == 2) {
          corner[z][y][x] = srcHash13(at);
        } else {
          const SrcV3 g = srcHash33(at);
          corner[z][y][x] = g[0] * (f[0] - x) + g[1] * (f[1] - y) + g[2] * (f[2] - z);
        }
      }
  const float v = srcLerp(srcLerp(srcLerp(corner[0][0][0], corner[0][0][1], u[0]), srcLerp(corner[0][1][0], corner[0][1][1], u[0]), u[1]),
                          srcLerp(srcLerp(corner[1][0][0], corner[1][0][1], u[0]), srcLerp(corner[1][1][0], corner[1][1][1], u[0]), u[1]), u[2]);
  return type == 2 ? v * 2 - 1 : std::clamp(v * 1.4f, -1.f, 1.f);
}

struct SrcNoise {
  int style = 0;
  float scale = 0.4f, detail = 0.4f, driftX = 0.5f, driftY = 0.5f, evolve = 0.35f, contrast = 0.5f;
  float speed = 0, phase = 0;
  float seed = 0;
};

// Continuous fields of the value and Perlin styles.
SrcFormula noiseFormula(SrcHead h, SrcNoise k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float period = std::exp2(-5.5f * k.scale);
    const double r = srcRate(k.speed);
    const float dxs = float(r * (2.0 * k.driftX - 1) * 0.25 * seconds + k.phase);
    const float dys = float(r * (2.0 * k.driftY - 1) * 0.25 * seconds + k.phase);
    const float ev = float(r * double(period) * k.evolve * 0.9 * seconds + k.phase);
    const SrcV3 p{(u - 0.5f) * kSrcW / kSrcH + dxs, (v - 0.5f) + dys, ev};
    const SrcV3 q{p[0] / period + 17 * k.seed, p[1] / period + 31 * k.seed, p[2] / period + 13 * k.seed};
    const int harmonics = int(std::clamp(std::round(5 * k.detail), 0.f, 5.f));
    float sum = 0, amp = 1, norm = 0, freq = 1;
    for (int i = 0; i <= harmonics; ++i) {
      sum += amp * srcNoiseBase(k.style, {q[0] * freq, q[1] * freq, q[2] * freq});
      norm += amp;
      freq *= 2;
      amp *= 0.35f + 0.3f * k.detail;
    }
    float n = norm > 1e-6f ? sum / norm : sum;
    n = std::copysign(std::pow(std::fabs(n), std::exp2(3 * (0.5f - k.contrast))), n);
    float t = 0.5f + 0.5f * n;
    t = std::clamp((t - 0.5f) * std::max(h.intensity, 0.f) + 0.5f, 0.f, 1.f);
    t = std::clamp(t + srcDither(fx, fy), 0.f, 1.f);
    const cc::V4 c = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, t, h.mix);
    return srcTail({c[0], c[1], c[2]}, h.brightness, h.opacity * c[3]);
  };
}

struct SrcStrobe {
  int pattern = 0;
  float duty = 0.25f, ramp = 0, blockSize = 0.5f, fade = 0, speed = 0, phase = 0;
  bool flash = false;
  float decay = 0.15f;
  bool idle = false;  // the position has stood still for over a quarter second
};

// Every pattern but the random blocks (only at full density there).
SrcFormula strobeFormula(SrcHead h, SrcStrobe k, double seconds) {
  return [=](float u, float v, float, float) -> cc::V4 {
    const double pos = double(srcRate(k.speed)) * 2 * seconds + k.phase;
    const float phase = float(pos - std::floor(pos));
    const double cyc = std::floor(pos);
    const float cycle = float(cyc - 1024 * std::floor(cyc / 1024));
    const float duty = std::clamp(k.duty, 0.02f, 1.f);
    const float fade = duty * std::clamp(k.fade, 0.f, 1.f) * 0.49f + 0.0001f;
    const float f = k.pattern == 4 ? srcFract(phase - u) : phase;
    const float fw = f >= 1 - fade ? f - 1 : f;
    const float rise = srcSmooth(-fade, 0, fw), fall = 1 - srcSmooth(duty - fade, duty, fw);
    const float saw = rise * std::clamp(1 - fw / duty, 0.f, 1.f);
    float g = rise * fall + (saw - rise * fall) * std::clamp(k.ramp, 0.f, 1.f);
    if (k.idle) g = 0.15f;
    float sp = 1;
    if (k.pattern == 1) sp = 1 - std::fabs((u >= 0.5f ? 1.f : 0.f) - std::fmod(cycle, 2.f));
    if (k.pattern == 2) {
      const float q = (u >= 0.5f ? 1.f : 0.f) + 2 * (v >= 0.5f ? 1.f : 0.f);
      sp = std::fabs(q - std::fmod(cycle, 4.f)) <= 0.5f ? 1.f : 0.f;
    }
    const float amp = k.pattern == 3 ? 1.f : std::max(h.intensity, 0.f);
    const float env = k.flash ? srcEnvelope(k.decay, seconds) : 0.f;
    const float amount = std::max(g * amp * sp, std::clamp(env, 0.f, 1.f));
    const cc::V3 la = cc::toLinear(h.a), lb = cc::toLinear(h.b);
    const cc::V4 o = cc::over({la[0], la[1], la[2], std::clamp(amount, 0.f, 1.f) * h.alphaA}, {lb[0], lb[1], lb[2], h.alphaB});
    const cc::V4 c{std::pow(std::max(o[0], 0.f), 1 / 2.2f), std::pow(std::max(o[1], 0.f), 1 / 2.2f),
                   std::pow(std::max(o[2], 0.f), 1 / 2.2f), o[3]};
    return srcTail({c[0], c[1], c[2]}, h.brightness, h.opacity * c[3]);
  };
}

struct SrcRays {
  float count = 0.217f, width = 0.35f, softness = 0.25f, cx = 0.5f, cy = 0.5f, flare = 0.3f, speed = 0, phase = 0;
  bool flash = false;
  float decay = 0.25f;
};

// Without twinkle.
SrcFormula raysFormula(SrcHead h, SrcRays k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float tau = 6.28318530718f;
    const float count = 2 * std::round(23 * std::clamp(k.count, 0.f, 1.f)) + 2;
    const float flare = std::clamp(k.flare, 0.f, 1.f), coreR = 0.35f * flare + 0.015f;
    const float spin = float(double(srcRate(k.speed)) * 0.6 * seconds + k.phase);
    const float env = k.flash ? srcEnvelope(k.decay, seconds) : 0.f;
    const float px = (u - (2 * k.cx - 0.5f)) * kSrcW / kSrcH, py = v - (2 * k.cy - 0.5f);
    const float r = std::hypot(px, py);
    const float a = std::atan2(py, px) / tau * count + spin;
    const float aa = 2 * count * (1.f / kSrcH) / (tau * std::max(r, 0.00001f));
    const float duty = std::clamp(0.9f * std::clamp(k.width, 0.f, 1.f) + 0.02f + env * 0.25f, 0.01f, 0.98f);
    const float tri = std::fabs(srcFract(a) - 0.5f) * 2;
    const float feather = std::max(0.8f * k.softness * k.softness + 0.002f, aa);
    float beam = 1 - srcSmooth(duty - feather, duty + feather, tri);
    beam += (duty - beam) * srcSmooth(0.35f, 1, aa);
    const float falloff = 1 / (1 + 1.6f * r * r), core = 1 / (1 + r / std::max(coreR, 0.0001f));
    float t = beam * falloff * std::max(h.intensity, 0.f) + flare * core;
    t = std::clamp(t + srcDither(fx, fy), 0.f, 1.f);
    const cc::V3 la = cc::toLinear(h.a), lb = cc::toLinear(h.b);
    cc::V4 c = cc::over({la[0], la[1], la[2], t * h.alphaA}, {lb[0], lb[1], lb[2], h.alphaB});
    const cc::V3 sc = cc::toSrgb({c[0], c[1], c[2]});
    c = {sc[0], sc[1], sc[2], c[3]};
    const cc::V4 o = cc::over({1, 1, 1, std::clamp(env * core, 0.f, 1.f)}, c);
    return srcTail({o[0], o[1], o[2]}, h.brightness, h.opacity * o[3]);
  };
}

struct SrcDots {
  float pitch = 0.5f, size = 0.5f;
  int shape = 0;
  float waveDir = 0.125f, waveLength = 0.5f, waveDepth = 0.4f, speed = 0, phase = 0;
  bool flash = false;
  float decay = 0.25f;
};

// Without jitter; pixels on a dot's feathered edge are left out, the rest are fully in or out.
SrcFormula dotsFormula(SrcHead h, SrcDots k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float pitch = std::pow(42.6666679f, std::clamp(k.pitch, 0.f, 1.f)) / 128;
    const float a = -6.2831855f * k.waveDir;
    const float wl = 2 * std::pow(16.f, std::clamp(k.waveLength, 0.f, 1.f));
    const double wave = double(srcRate(k.speed)) * 0.25 * seconds + k.phase;
    const float phase = float(wave - std::floor(wave));
    const float env = k.flash ? srcEnvelope(k.decay, seconds) : 0.f;
    const float px = u * kSrcW / kSrcH, py = v;
    float d = 1e9f;
    for (int j = -1; j <= 1; ++j) {
      for (int i = -1; i <= 1; ++i) {
        const float cx = (std::floor(px / pitch) + i + 0.5f) * pitch, cy = (std::floor(py / pitch) + j + 0.5f) * pitch;
        const float kw = 6.28318530718f / std::max(wl * pitch, 0.00001f);
        const float w = std::sin((cx * std::cos(a) + cy * std::sin(a)) * kw - phase * 6.28318530718f);
        const float r = std::max(0.7f * std::clamp(k.size, 0.f, 1.f) * pitch * (1 + k.waveDepth * h.intensity * w), 0.f) *
                        (1 + env * h.intensity);
        const float qx = px - cx, qy = py - cy;
        float dd = std::hypot(qx, qy) - r;
        if (k.shape != 0) {
          const float c = 0.70710678f;
          const float bx = k.shape == 1 ? qx : c * (qx + qy), by = k.shape == 1 ? qy : c * (qx - qy);
          const float half = k.shape == 1 ? r : c * r;
          const float ex = std::fabs(bx) - half, ey = std::fabs(by) - half;
          dd = std::hypot(std::max(ex, 0.f), std::max(ey, 0.f)) + std::min(std::max(ex, ey), 0.f);
        }
        d = std::min(d, dd);
      }
    }
    if (std::fabs(d) < 1.5f / kSrcH) return {kSrcSkip, 0, 0, 0};
    const float cov = std::clamp((d < 0 ? 1.f : 0.f) + srcDither(fx, fy), 0.f, 1.f);
    const cc::V3 la = cc::toLinear(h.a), lb = cc::toLinear(h.b);
    const cc::V4 o = cc::over({la[0], la[1], la[2], cov * h.alphaA}, {lb[0], lb[1], lb[2], h.alphaB});
    const cc::V3 sc = cc::toSrgb({o[0], o[1], o[2]});
    return srcTail(sc, h.brightness, h.opacity * o[3]);
  };
}

struct SrcScan {
  int direction = 0;
  float count = 0, width = 0.15f, edge = 0.25f;
  int motion = 0;
  float trail = 0.35f, speed = 0, phase = 0;
  bool flash = false;
  float decay = 0.25f;
};

SrcFormula scanFormula(SrcHead h, SrcScan k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const int count = std::clamp(int(std::round(7 * k.count)) + 1, 1, 8);
    const float halfW = 0.5f * (0.004f + 0.246f * std::clamp(k.width, 0.f, 1.f));
    const float trail = k.trail > 0.001f ? 0.5f * k.trail : 0.f;
    const double sweep = double(srcRate(k.speed)) * 0.5 * seconds + k.phase;
    const float env = k.flash ? srcEnvelope(k.decay, seconds) : 0.f;
    // The accent started at the first frame's position (the phase) and runs while under one cycle.
    const double accent = sweep - k.phase;
    const bool runs = k.flash && accent < 1.0;
    const float resX = kSrcW, resY = kSrcH;
    float p = u, pixel = 1 / resX;
    if (k.direction == 1) {
      p = v;
      pixel = 1 / resY;
    } else if (k.direction == 2) {
      p = 0.5f * (u + v);
      pixel = 0.5f * (1 / resX + 1 / resY);
    } else if (k.direction == 3) {
      const float qx = (u - 0.5f) * resX / resY, qy = v - 0.5f;
      p = std::atan2(-qy, qx) / 6.28318530718f + 0.5f;
      pixel = 1 / std::max(6.28318530718f * std::hypot((u - 0.5f) * resX, (v - 0.5f) * resY), 1.f);
    }
    const float e = std::max(std::clamp(k.edge, 0.f, 1.f) * halfW, 0.5f * pixel);
    auto fill = [](float d, float w) { return 1 - srcSmooth(-w, w, d); };
    auto coverage = [&](float t) {
      float pos = srcFract(t), dir = 1;
      if (k.motion == 1) {
        const float f = srcFract(0.5f * t), tri = 1 - std::fabs(2 * f - 1);
        dir = f < 0.5f ? 1.f : -1.f;
        pos = k.direction == 3 ? tri : halfW + tri * (1 - 2 * halfW);
      }
      const bool wraps = k.motion == 0 || k.direction == 3;
      const float ds = wraps ? (p - pos) - std::floor(p - pos + 0.5f) : p - pos;
      const float d = std::fabs(ds) - halfW;
      float cov = fill(d, e);
      if (trail > 0) {
        const float uu = -dir * ds;
        float tail = std::exp(-std::max(uu - halfW, 0.f) / trail);
        if (wraps) {
          const float f0 = std::exp(-std::max(0.5f - halfW, 0.f) / trail);
          tail = (tail - f0) / std::max(1 - f0, 0.0001f);
        }
        cov += std::max(tail, 0.f) * fill(halfW - uu, e);
      }
      const float kg = 0.06f * h.intensity;
      if (kg > 0) {
        const float g = kg / (kg + std::max(d, 0.f));
        cov += g * g * h.intensity;
      }
      return std::min(cov, 1.f);
    };
    float cov = 0;
    for (int b = 0; b < count; ++b) cov = std::max(cov, coverage(float(sweep) + float(b) / float(count)));
    if (runs && env > 0) cov = std::max(cov, coverage(float(accent)) * env);
    cov = std::clamp(cov + srcDither(fx, fy), 0.f, 1.f);
    const cc::V3 la = cc::toLinear(h.a), lb = cc::toLinear(h.b);
    const cc::V4 o = cc::over({la[0], la[1], la[2], cov * h.alphaA}, {lb[0], lb[1], lb[2], h.alphaB});
    return srcTail(cc::toSrgb({o[0], o[1], o[2]}), h.brightness, h.opacity * o[3]);
  };
}

const SrcHead kSolidHead{{1, 0.25f, 0.15f}, {0.1f, 0.35f, 1}};
const SrcHead kGradientHead{{1, 0.35f, 0.1f}, {0.05f, 0, 0.35f}, 1, 1, 0.5f};
const SrcHead kCheckerHead{{0.95f, 0.94f, 0.9f}, {0.04f, 0.04f, 0.06f}};
const SrcHead kStripesHead{{1, 1, 1}, {0, 0, 0}};
// Away from black, where a small difference in the field would show as many steps.
const SrcHead kNoiseHead{{0.9f, 0.8f, 0.3f}, {0.2f, 0.3f, 0.6f}, 1, 1, 0.5f};
const SrcHead kStrobeHead{{1, 1, 1}, {0, 0, 0}};
const SrcHead kRaysHead{{1, 0.93f, 0.78f}, {0.02f, 0, 0.06f}};
const SrcHead kDotsHead{{1, 0.75f, 0.2f}, {0.02f, 0.01f, 0.06f}};
const SrcHead kScanHead{{0.25f, 1, 0.9f}, {0, 0, 0}, 1, 1, 0, 0.35f};
const SrcHead kPlasmaHead{{1, 0.1f, 0.7f}, {0.05f, 0.8f, 1}, 1, 1, 0.5f};

SrcHead srcWith(SrcHead h, void (*edit)(SrcHead&)) {
  edit(h);
  return h;
}

std::vector<SrcCase> srcCases() {
  const SrcHead solidMid = srcWith(kSolidHead, [](SrcHead& h) { h.mix = 0.5f; });
  const SrcHead solidSeeThrough = srcWith(kSolidHead, [](SrcHead& h) {
    h.alphaA = 0.4f;
    h.intensity = 0.5f;
    h.brightness = 0.6f;
    h.opacity = 0.8f;
  });
  const SrcHead gradWeak = srcWith(kGradientHead, [](SrcHead& h) {
    h.intensity = 0.5f;
    h.mix = 0.3f;
  });
  const SrcHead gradClear = srcWith(kGradientHead, [](SrcHead& h) { h.alphaA = 0; });
  const SrcHead checkerSoft = srcWith(kCheckerHead, [](SrcHead& h) {
    h.intensity = 0.5f;
    h.opacity = 0.7f;
  });
  const SrcHead plasmaHot = srcWith(kPlasmaHead, [](SrcHead& h) {
    h.intensity = 2.5f;
    h.mix = 0.7f;
  });
  const SrcHead stripesColoured = srcWith(kStripesHead, [](SrcHead& h) {
    h.a = {0.9f, 0.2f, 0.1f};
    h.b = {0.1f, 0.3f, 0.8f};
    h.alphaB = 0.6f;
    h.opacity = 0.9f;
  });
  const std::vector<std::pair<int, float>> noiseColours = {{2, 0.9f}, {3, 0.8f}, {4, 0.3f},
                                                            {6, 0.2f}, {7, 0.3f}, {8, 0.6f}};
  auto noiseWith = [&](std::vector<std::pair<int, float>> more) {
    more.insert(more.begin(), noiseColours.begin(), noiseColours.end());
    return more;
  };
  const SrcHead noiseFlat = srcWith(kNoiseHead, [](SrcHead& h) { h.intensity = 0; });
  const SrcHead strobeDim = srcWith(kStrobeHead, [](SrcHead& h) { h.intensity = 0.6f; });
  const SrcHead strobeColoured = srcWith(kStrobeHead, [](SrcHead& h) {
    h.a = {0.9f, 0.1f, 0.2f};
    h.b = {0.1f, 0.2f, 0.9f};
    h.alphaB = 0.5f;
  });
  const std::vector<std::pair<int, float>> strobeColours = {{2, 0.9f}, {3, 0.1f}, {4, 0.2f},
                                                             {6, 0.1f}, {7, 0.2f}, {8, 0.9f}, {9, 0.5f}};
  std::vector<std::pair<int, float>> strobeBlocks = strobeColours;
  strobeBlocks.insert(strobeBlocks.end(), {{13, 3.f}, {0, 0.25f}});
  std::vector<std::pair<int, float>> strobeWipe = strobeColours;
  strobeWipe.insert(strobeWipe.end(), {{13, 7.f}, {0, 0.25f}, {17, 1.f}, {15, 0.3f}});
  const SrcHead raysSeeThrough = srcWith(kRaysHead, [](SrcHead& h) {
    h.alphaB = 0.3f;
    h.intensity = 0.7f;
    h.brightness = 0.8f;
  });
  const SrcHead dotsClear = srcWith(kDotsHead, [](SrcHead& h) { h.alphaB = 0; });
  // Fewer pixels are checked here: the feathered edges of the dots are left out.
  const SrcHead scanBright = srcWith(kScanHead, [](SrcHead& h) {
    h.intensity = 0.8f;
    h.b = {0.1f, 0.05f, 0.2f};
  });
  return {
      {"scan", {}, -1, 0.5, scanFormula(kScanHead, {}, 0.5), "defaults: one still bar with a trail"},
      {"scan", {{14, 0.5f}, {0, 0.4f}, {16, 1.f}, {6, 0.1f}, {7, 0.05f}, {8, 0.2f}, {10, 0.8f}}, -1, 1.0,
       scanFormula(scanBright, {0, 0.5f, 0.15f, 1, 0, 0.35f, 0.4f}, 1.0), "four soft bars sweeping, strong glow"},
      {"scan", {{13, 1.f}, {17, 1.f}, {0, 0.5f}, {1, 0.3f}, {15, 0.4f}}, -1, 1.5,
       scanFormula(kScanHead, {1, 0, 0.4f, 0.25f, 1, 0.35f, 0.5f, 0.3f}, 1.5), "vertical, bouncing"},
      {"scan", {{13, 2.f}, {14, 0.3f}, {18, 0.f}}, -1, 0.2, scanFormula(kScanHead, {2, 0.3f, 0.15f, 0.25f, 0, 0}, 0.2),
       "diagonal, no trail"},
      {"scan", {{13, 3.f}, {17, 1.f}, {0, 0.3f}}, -1, 1.0,
       scanFormula(kScanHead, {3, 0, 0.15f, 0.25f, 1, 0.35f, 0.3f}, 1.0), "orbit, bouncing"},
      {"scan", {{0, 0.45f}, {12, 1.f}}, 11, 0.3,
       scanFormula(kScanHead, {0, 0, 0.15f, 0.25f, 0, 0.35f, 0.45f, 0, true, 1.f}, 0.3), "an accent crossing"},
      {"dots", {{13, 1.f}}, -1, 0.5, dotsFormula(kDotsHead, {1.f}, 0.5), "large round dots, standing wave"},
      {"dots", {{13, 0.9f}, {14, 0.8f}, {15, 1.f}, {0, 0.5f}, {16, 0.25f}}, -1, 1.0,
       dotsFormula(kDotsHead, {0.9f, 0.8f, 1, 0.25f, 0.5f, 0.4f, 0.5f}, 1.0), "squares, wave running down"},
      {"dots", {{13, 0.85f}, {15, 2.f}, {18, 1.f}, {1, 0.3f}, {9, 0.f}, {12, 1.f}}, 11, 0.2,
       dotsFormula(dotsClear, {0.85f, 0.5f, 2, 0.125f, 0.5f, 1.f, 0, 0.3f, true, 1.f}, 0.2),
       "diamonds over a clear ground, full depth, flashed"},
      {"dots", {{19, 1.f}, {0, 0.4f}}, -1, 1.0, nullptr, "jittered: the same at both rates"},
      {"rays", {}, -1, 0.5, raysFormula(kRaysHead, {}, 0.5), "defaults: twelve still beams"},
      {"rays", {{1, 0.5f}, {13, 1.f}}, -1, 0.3, raysFormula(kRaysHead, {1, 0.35f, 0.25f, 0.5f, 0.5f, 0.3f, 0, 0.5f}, 0.3),
       "48 beams turned half a pitch, fading to their mean near the centre"},
      {"rays", {{16, 0.f}, {17, 0.8f}, {0, -0.4f}, {15, 0.05f}, {14, 0.2f}}, -1, 1.0,
       raysFormula(kRaysHead, {0.217f, 0.2f, 0.05f, 0, 0.8f, 0.3f, -0.4f}, 1.0), "centre off-frame, turning back"},
      {"rays", {{9, 0.3f}, {10, 0.7f}, {20, 0.8f}, {18, 0.8f}, {12, 1.f}}, 11, 0.2,
       raysFormula(raysSeeThrough, {0.217f, 0.35f, 0.25f, 0.5f, 0.5f, 0.8f, 0, 0, true, 1.f}, 0.2),
       "see-through ground, strong core, flashed"},
      {"rays", {{19, 1.f}, {0, 0.5f}}, -1, 1.0, nullptr, "twinkling: the same at both rates"},
      {"strobe", {}, -1, 0.1, strobeFormula(kStrobeHead, {}, 0.1), "defaults: lit at phase 0"},
      {"strobe", {}, -1, 0.5, strobeFormula(kStrobeHead, {0, 0.25f, 0, 0.5f, 0, 0, 0, false, 0.15f, true}, 0.5),
       "frozen gate settles to a glow"},
      {"strobe", {{13, 1.f}, {0, 0.25f}, {10, 0.6f}}, -1, 1.1,
       strobeFormula(strobeDim, {1, 0.25f, 0, 0.5f, 0, 0.25f}, 1.1), "halves, second cycle, dimmed"},
      {"strobe", {{13, 2.f}, {0, 0.25f}, {1, 0.2f}, {14, 0.5f}, {15, 0.5f}}, -1, 2.1,
       strobeFormula(kStrobeHead, {2, 0.5f, 0.5f, 0.5f, 0, 0.25f, 0.2f}, 2.1), "quads, half ramp"},
      {"strobe", strobeBlocks, -1, 1.1, strobeFormula(strobeColoured, {3, 0.25f, 0, 0.5f, 0, 0.25f}, 1.1),
       "random blocks at full density"},
      {"strobe", strobeWipe, -1, 1.5, strobeFormula(strobeColoured, {4, 0.25f, 0.3f, 0.5f, 1, 0.25f}, 1.5),
       "wipe with soft edges"},
      {"strobe", {{13, 1.f}, {12, 1.f}}, 11, 0.1,
       strobeFormula(kStrobeHead, {1, 0.25f, 0, 0.5f, 0, 0, 0, true, 1.f}, 0.1), "a flash lights both halves"},
      {"noise", noiseWith({{14, 2.f}, {16, 0.f}}), -1, 0.5, noiseFormula(kNoiseHead, {2, 0.4f, 0.f}, 0.5),
       "value field, one octave"},
      {"noise", noiseWith({{16, 0.f}, {15, 0.3f}, {0, 0.5f}, {17, 0.9f}, {18, 0.2f}, {1, 0.3f}}), -1, 1.0,
       noiseFormula(kNoiseHead, {0, 0.3f, 0.f, 0.9f, 0.2f, 0.35f, 0.5f, 0.5f, 0.3f}, 1.0), "Perlin, drifting"},
      {"noise", noiseWith({{14, 2.f}, {16, 0.4f}, {20, 0.7f}}), 12, 0.2,
       noiseFormula(kNoiseHead, {2, 0.4f, 0.4f, 0.5f, 0.5f, 0.35f, 0.7f, 0, 0, 16.70394515991211f}, 0.2),
       "value, three octaves, shaped, re-seeded by a flash"},
      {"noise", noiseWith({{11, 0.f}, {21, 0.3f}}), -1, 0.2,
       [=](float, float, float, float) {
         const cc::V4 c = srcPaletteA(noiseFlat.a, 1, noiseFlat.b, 1, 1, 0.5f);
         return srcTail({c[0], c[1], c[2]}, 1, c[3]);
       },
       "flat field cut above its threshold"},
      {"noise", noiseWith({{14, 3.f}, {0, -0.6f}, {19, 1.f}}), -1, 1.0, nullptr, "Worley evolving: same at both rates"},
      {"stripes", {}, -1, 0.5, stripesFormula(kStripesHead, {}, 0.5), "defaults: eight still bars"},
      {"stripes", {{13, 0.25f}, {14, 0.3f}, {15, 0.3f}, {16, 0.4f}}, -1, 0.3,
       stripesFormula(kStripesHead, {0.25f, 0.3f, 0.3f, 0.4f}, 0.3), "diagonal, thin, soft"},
      {"stripes", {{13, 0.5f}, {0, 0.5f}, {1, 0.2f}, {19, 1.f}, {2, 0.9f}, {3, 0.2f}, {4, 0.1f}, {6, 0.1f}, {7, 0.3f},
                   {8, 0.8f}, {9, 0.6f}, {21, 0.9f}}, -1, 1.0,
       stripesFormula(stripesColoured, {0.5f, 0.5f, 0.5f, 0, 1, 0.5f, 0.2f}, 1.0), "horizontal, alternating, scrolling"},
      {"stripes", {{19, 1.5f}, {15, 0.6f}, {12, 1.f}}, 11, 0.2,
       stripesFormula(kStripesHead, {0, 0.5f, 0.6f, 0, 2, 0, 0, true, 1.f}, 0.2), "A on clear, widened by a flash"},
      {"stripes", {{17, 1.f}, {0, 0.3f}}, -1, 1.0, nullptr, "warped: the same at both rates"},
      {"plasma", {}, -1, 0.5, plasmaFormula(kPlasmaHead, {}, 0.5), "defaults: four terms, still"},
      {"plasma", {{14, 0.f}, {15, 0.f}}, -1, 0.2, plasmaFormula(kPlasmaHead, {0, 0}, 0.2), "two terms, zoomed out"},
      {"plasma", {{14, 1.f}, {15, 1.f}, {0, 0.5f}, {1, 0.3f}, {17, 0.8f}}, -1, 1.5,
       plasmaFormula(kPlasmaHead, {1, 1, 0.8f, 0.5f, 0.3f}, 1.5), "six terms, zoomed in, running"},
      {"plasma", {{11, 2.5f}, {10, 0.7f}, {14, 0.125f}, {13, 1.f}}, 12, 0.4,
       plasmaFormula(plasmaHot, {0.125f, 0.5f, 0.3f, 0, 0, true, 1.f}, 0.4), "three terms, clipped, kicked by a flash"},
      {"plasma", {{16, 1.f}, {0, 0.4f}}, -1, 1.0, nullptr, "warped by noise: the same at both rates"},
      {"solid", {}, -1, 0.5, solidFormula(kSolidHead, 0, 0, 0, 0.25f, 0.5), "defaults show Color A"},
      {"solid", {}, 12, 1.0 / 30, solidFormula(kSolidHead, 0, 0, 1, 0.25f, 1.0 / 30), "a flash lays Color B"},
      {"solid", {{10, 0.5f}}, 12, 0.1, solidFormula(solidMid, 0, 0, 1, 0.25f, 0.1), "mid mix: a white accent"},
      {"solid", {{0, 1.f}, {1, 0.3f}}, -1, 2.0, solidFormula(kSolidHead, 1, 0.3f, 0, 0.25f, 2.0), "hue drift"},
      {"solid", {{5, 0.4f}, {14, 0.6f}, {15, 0.8f}, {11, 0.5f}, {13, 1.f}}, 12, 0.5,
       solidFormula(solidSeeThrough, 0, 0, 1, 1.f, 0.5), "see-through wash, dim, half flash"},
      {"gradient", {}, -1, 0.5, gradientFormula(kGradientHead, {}, 0.5), "linear sawtooth defaults"},
      {"gradient", {{15, 0.25f}, {18, 0.f}}, -1, 0.5, gradientFormula(kGradientHead, {0, 0.25f, 0.5f, 0.5f, 0}, 0.5),
       "top to bottom, clamped"},
      {"gradient", {{0, 0.6f}, {1, 0.2f}, {18, 2.f}, {10, 0.3f}, {11, 0.5f}}, -1, 1.5,
       gradientFormula(gradWeak, {0, 0, 0.5f, 0.5f, 2, 0, 0.6f, 0.2f}, 1.5), "mirror scrolling, biased, weak"},
      {"gradient", {{14, 1.f}, {16, 0.f}, {17, 0.f}}, -1, 0.2, gradientFormula(kGradientHead, {1, 0, 0, 0, 1}, 0.2),
       "radial from a corner"},
      {"gradient", {{14, 2.f}, {15, 0.1f}, {16, 0.3f}, {17, 0.6f}}, -1, 0.2,
       gradientFormula(kGradientHead, {2, 0.1f, 0.3f, 0.6f, 1}, 0.2), "conic"},
      {"gradient", {{14, 3.f}, {5, 0.f}}, 12, 0.1, gradientFormula(gradClear, {3, 0, 0.5f, 0.5f, 1, 0, 0, 0, true}, 0.1),
       "four corners, A transparent, flashed"},
      {"gradient", {{19, 0.2f}, {0, -0.3f}}, 12, 0.3,
       gradientFormula(kGradientHead, {0, 0, 0.5f, 0.5f, 1, 0.2f, -0.3f, 0, true}, 0.3), "bands, backwards, flash"},
      {"checker", {}, -1, 0.5, checkerFormula(kCheckerHead, {}, 0.5), "defaults"},
      {"checker", {{13, 1.f}, {15, 0.1f}}, -1, 0.5, checkerFormula(kCheckerHead, {1, 0.5f, 0.1f}, 0.5),
       "large cells turned"},
      // Drifting up and left keeps the wrapped offset small, where a float holds it finely enough
      // for the CPU and the GPU to agree near the dark colour.
      {"checker", {{13, 1.f}, {0, 0.4f}, {17, 0.375f}}, -1, 1.0,
       checkerFormula(kCheckerHead, {1, 0.5f, 0, 0, 0.375f, 0, 0.4f}, 1.0), "drifting"},
      {"checker", {{13, 0.8f}, {16, 1.f}, {0, 0.7f}}, -1, 1.0,
       checkerFormula(kCheckerHead, {0.8f, 0.5f, 0, 1, 0.125f, 0, 0.7f}, 1.0), "spinning"},
      {"checker", {{13, 0.7f}, {14, 0.8f}, {16, 2.f}, {0, 0.6f}}, -1, 1.0,
       checkerFormula(kCheckerHead, {0.7f, 0.8f, 0, 2, 0.125f, 0, 0.6f}, 1.0), "breathing"},
      {"checker", {{13, 1.f}, {18, 1.f}, {10, 0.5f}, {20, 0.7f}, {12, 1.f}}, 11, 0.2,
       checkerFormula(checkerSoft, {1, 0.5f, 0, 0, 0.125f, 1, 0, true, 1.f}, 0.2), "full flicker, flash, soft"},
  };
}

class SourcePixels : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  }
  std::vector<std::uint8_t> play(const SrcCase& c, int fps) { return srcPlay(c, fps); }
};

TEST_F(SourcePixels, EverySourceMatchesItsFormulaAtBothFrameRates) {
  std::vector<SrcCase> cases = srcCases();
  for (SrcCase& c : srcFieldCases()) cases.push_back(std::move(c));
  for (const SrcCase& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + ": " + c.what);
    const std::vector<std::uint8_t> at30 = play(c, 30);
    const std::vector<std::uint8_t> at60 = play(c, 60);
    ASSERT_EQ(at30.size(), std::size_t(kSrcW) * kSrcH * 4);
    ASSERT_EQ(at60.size(), at30.size());
    int bad = 0, checked = 0;
    for (std::size_t i = 0; i < at60.size() && bad < 5; i += 4) {
      const int x = int(i / 4) % kSrcW, y = int(i / 4) / kSrcW;
      for (int k = 0; k < 4; ++k) {
        if (std::abs(int(at30[i + std::size_t(k)]) - int(at60[i + std::size_t(k)])) > 2) {
          ADD_FAILURE() << "30 and 60 fps differ at " << x << "," << y << " channel " << k;
          ++bad;
          break;
        }
      }
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      if (!c.formula) continue;
      const cc::V4 want = c.formula(fx / kSrcW, fy / kSrcH, fx, fy);
      if (std::isnan(want[0])) continue;
      ++checked;
      for (int k = 0; k < 4; ++k) {
        const float w = std::clamp(want[std::size_t(k)], 0.f, 1.f) * 255.f;
        if (std::fabs(float(at60[i + std::size_t(k)]) - w) > 2.f) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": got " << int(at60[i + std::size_t(k)])
                        << " want " << w;
          ++bad;
          break;
        }
      }
    }
    if (c.formula) {
      EXPECT_GT(checked, std::string(c.plugin) == "dots" || c.sparse ? kSrcW * kSrcH / 4 : kSrcW * kSrcH / 2);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> srcPlay(const SrcCase& c, int fps) {
  auto info = loadPlugin(deliveredPluginDir() + "/ffgl-plugin-ovrak-" + c.plugin + ".so");
  hosts::FFGLHost host;
  EXPECT_TRUE(host.setPlugin(info));
  EXPECT_TRUE(host.load(kSrcW, kSrcH));
  if (!host.isLoaded()) return {};
  for (const auto& [index, v] : c.params) {
    EXPECT_TRUE(host.setParameter(index, v)) << index;
  }
  if (c.flashIndex >= 0) {
    EXPECT_TRUE(host.setParameter(c.flashIndex, 1.f));
  }
  unsigned out = 0;
  const int frames = int(std::lround(c.seconds * fps));
  for (int k = 0; k <= frames; ++k) {
    host.setTime(double(k) / fps);
    EXPECT_TRUE(host.render({}, out));
  }
  std::vector<std::uint8_t> px = readTexture(out);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return px;
}

}  // namespace ovrak::test
