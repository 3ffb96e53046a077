// The cellular, lattice and distance-field sources against their formulas on
// the CPU. Where a shader takes a screen derivative of a distance, the pixels
// near that edge are left out and the rest must match.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "SourceFormulas.h"

namespace ovrak::test {
namespace {

constexpr float kFieldAspect = float(kSrcW) / kSrcH;
constexpr float kFieldSkip = kSrcSkip;

// Light on a black ground whose alpha is `background` (the chunk's tail for light).
cc::V4 fieldTailLight(cc::V3 light, float bri, float op, float background) {
  const cc::V4 lit = srcTail(light, bri, 1);
  const float m = std::max({lit[0], lit[1], lit[2], 0.f});
  const float a = std::clamp(std::max(std::clamp(background, 0.f, 1.f), m), 0.f, 1.f);
  if (a <= 1e-6f) return {0, 0, 0, 0};
  return {std::clamp(lit[0] / a, 0.f, 1.f), std::clamp(lit[1] / a, 0.f, 1.f), std::clamp(lit[2] / a, 0.f, 1.f),
          a * std::clamp(op, 0.f, 1.f)};
}

// ---- Voronoi, flat cells: the shade of the nearest feature point's cell.
struct FieldVoronoi {
  float density = 0.4f, jitter = 0.85f, drift = 0.35f, speed = 0, phase = 0, seed = 0;
};

std::array<float, 2> fieldVoronoiPoint(float cx, float cy, const FieldVoronoi& k, float driftPhase) {
  float q[3] = {srcFract(cx * 0.1031f + k.seed), srcFract(cy * 0.1030f + k.seed), srcFract(cx * 0.0973f + k.seed)};
  const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
  for (float& c : q) c += d;
  const float h[2] = {srcFract((q[0] + q[1]) * q[2]), srcFract((q[0] + q[2]) * q[1])};
  std::array<float, 2> out{};
  for (int i = 0; i < 2; ++i) {
    const float orbit = 0.5f + 0.5f * std::sin(6.28318530718f * (driftPhase + h[i]));
    const float moved = h[i] + (orbit - h[i]) * k.drift;
    out[std::size_t(i)] = 0.5f + (moved - 0.5f) * k.jitter;
  }
  return out;
}

float fieldVoronoiShade(float cx, float cy, float seed) {
  float q[3] = {srcFract(cy * 0.1031f + seed * 0.618f + 0.371f), srcFract(cx * 0.1031f + seed * 0.618f + 0.371f),
                srcFract(cy * 0.1031f + seed * 0.618f + 0.371f)};
  const float d = q[0] * (q[1] + 31.32f) + q[1] * (q[2] + 31.32f) + q[2] * (q[0] + 31.32f);
  for (float& c : q) c += d;
  return srcFract((q[0] + q[1]) * q[2]);
}

SrcFormula voronoiFormula(SrcHead h, FieldVoronoi k, double seconds) {
  return [=](float u, float v, float, float) -> cc::V4 {
    const double orbit = double(srcRate(k.speed)) * 0.12 * seconds + k.phase;
    const float driftPhase = float(orbit - std::floor(orbit));
    const float cells = std::exp2(1 + 5 * k.density);
    const float px = u * cells, py = v / kFieldAspect * cells;
    const float ix = std::floor(px), iy = std::floor(py);
    float best = 8, second = 8, bx = 0, by = 0;
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x) {
        const auto pt = fieldVoronoiPoint(ix + x, iy + y, k, driftPhase);
        const float rx = x + pt[0] - (px - ix), ry = y + pt[1] - (py - iy);
        const float d = rx * rx + ry * ry;
        if (d < best) {
          second = best;
          best = d;
          bx = float(x);
          by = float(y);
        } else if (d < second) {
          second = d;
        }
      }
    // On a wall the GPU may round to the other cell.
    if (std::sqrt(second) - std::sqrt(best) < 0.01f) return {kFieldSkip, 0, 0, 0};
    const float lit = std::clamp(fieldVoronoiShade(ix + bx, iy + by, k.seed) * std::max(h.intensity, 0.f), 0.f, 1.f);
    const cc::V4 c = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, 1 - lit, h.mix);
    return srcTail({c[0], c[1], c[2]}, h.brightness, h.opacity * c[3]);
  };
}

// ---- Grid, lines and graph paper: the lattice footprint is exact there.
struct FieldGrid {
  int style = 0;
  float cellSize = 0.5f, lineWidth = 0.2f, glow = 0.2f, scrollX = 0.5f, scrollY = 0.6f;
  float speed = 0, phase = 0;
};

float fieldGridAxis(float g, float w, float widthPx, float glowPx) {
  const float d = std::fabs(srcFract(g) - 0.5f);
  const float half = 0.5f * std::max(widthPx, 0.f) * w;
  const float edge = std::max(0.5f * w, 0.000001f);
  const float core = 1 - srcSmooth(-edge, edge, d - half);
  const float k = glowPx * w;
  float glow = 0;
  if (k > 0) {
    const float f = k / (k + std::max(d - half, 0.f));
    glow = f * f;
  }
  const float stroke = std::clamp(core + glow, 0.f, 1.f);
  const float period = 1 / std::max(w, 0.000001f);
  return stroke * srcSmooth(1.0f, 2.5f, period / std::max(widthPx, 0.5f));
}

SrcFormula gridFormula(SrcHead h, FieldGrid k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float dz = srcDither(fx, fy);
    const float cell = std::max(std::max(8 * std::exp2(5 * k.cellSize) * kSrcH / 1080.f, 2.f), 1.f);
    auto clockOf = [&](float knob) {
      const double r = 2.0 * knob - 1;
      if (std::fabs(r) <= 0.001) return 0.f;
      const double x = double(srcRate(k.speed)) * r * seconds + k.phase;
      return float(x - std::floor(x));
    };
    const float gx = u * kSrcW / cell + clockOf(k.scrollX), gy = v * kSrcH / cell + clockOf(k.scrollY);
    const float w = 1 / cell;
    const float glowPx = 24 * k.glow, widthPx = 0.5f + 7.5f * k.lineWidth;
    float cover = std::max(fieldGridAxis(gx, w, widthPx, glowPx), fieldGridAxis(gy, w, widthPx, glowPx));
    if (k.style == 1) {
      const float fine = std::max(fieldGridAxis(5 * gx, 5 * w, 0.6f * widthPx, 0.4f * glowPx),
                                  fieldGridAxis(5 * gy, 5 * w, 0.6f * widthPx, 0.4f * glowPx));
      cover = std::max(cover, 0.55f * fine);
    }
    cover = std::clamp(cover * std::clamp(h.intensity, 0.f, 1.f), 0.f, 1.f);
    const cc::V4 line = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, dz, 0.5f);
    const cc::V3 ll = cc::toLinear({line[0], line[1], line[2]}), lb = cc::toLinear(h.b);
    const cc::V4 o = cc::over({ll[0], ll[1], ll[2], std::clamp(cover + dz, 0.f, 1.f) * line[3]}, {lb[0], lb[1], lb[2], h.alphaB});
    const cc::V3 s = cc::toSrgb({o[0], o[1], o[2]});
    return srcTail(s, h.brightness, h.opacity * o[3]);
  };
}

// ---- Shapes, a filled circle with echoes and glow, away from every contour.
struct FieldShapes {
  float size = 0.5f, echoCount = 0, echoSpacing = 0.3f, glow = 0, background = 1;
};

SrcFormula shapesCircleFormula(SrcHead h, FieldShapes k) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float px = (u - 0.5f) * kFieldAspect, py = v - 0.5f;
    const float R = 0.5f * std::min(kFieldAspect, 1.f) * k.size;
    const float d = std::hypot(px, py) - R;
    const float pixel = 1.f / kSrcH;
    if (std::fabs(d) < 2 * pixel) return {kFieldSkip, 0, 0, 0};
    const float reach = 0.15f * k.glow;
    auto glowOf = [reach](float x) {
      if (reach <= 0) return 0.f;
      const float f = reach / (reach + std::max(x, 0.f));
      return f * f;
    };
    float cov = d < 0 ? 1.f : 0.f;
    float glow = glowOf(std::fabs(d));
    const int echoes = int(std::clamp(std::round(8 * k.echoCount), 0.f, 8.f));
    const float spacing = 0.03f + 0.22f * k.echoSpacing;
    if (echoes > 0) {
      const float last = echoes * spacing;
      float w = 1 - srcSmooth(last + 0.25f * spacing, last + 0.75f * spacing, d);
      if (d < 0) w = 0;
      const float m = d + 0.5f * spacing;
      const float de = std::fabs(m - spacing * std::floor(m / spacing) - 0.5f * spacing);
      if (de < 2 * pixel && w > 0) return {kFieldSkip, 0, 0, 0};
      cov = std::max(cov, (de < 0 ? 1.f : 0.f) * w);
      glow = std::max(glow, glowOf(de) * w);
    }
    float t = std::clamp(cov + glow, 0.f, 1.f);
    t = std::clamp(t + srcDither(fx, fy), 0.f, 1.f);
    const cc::V3 la = cc::toLinear(h.a), lb = cc::toLinear(h.b);
    const cc::V4 o = cc::over({la[0], la[1], la[2], t * h.alphaA}, {lb[0], lb[1], lb[2], h.alphaB * k.background});
    return srcTail(cc::toSrgb({o[0], o[1], o[2]}), h.brightness, h.opacity * o[3]);
  };
}

// ---- Bars, continuous columns at Speed 0: levels rise at once and never fall.
struct FieldBars {
  std::array<float, 8> levels{0.7f, 0.4f, 0.9f, 0.3f, 0.62f, 0.85f, 0.45f, 0.72f};
  float gap = 0.15f, background = 1;
  bool caps = true;
  bool flashed = false;  // at Speed 0 a flashed bar stays at full scale
};

SrcFormula barsFormula(SrcHead h, FieldBars k) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float lane = u * 8;
    const int i = std::clamp(int(std::floor(lane)), 0, 7);
    const float across = srcFract(lane);
    const float level = k.flashed ? 1.f : k.levels[std::size_t(i)];
    const float peak = level;
    const float dAcross = std::fabs(across - 0.5f) - 0.5f * std::max(1 - 0.9f * k.gap, 0.f);
    const float d = std::max(dAcross, v - level);
    const float capD = std::max(dAcross, std::fabs(v - peak) - 1.5f / kSrcH);
    const float px = 1.5f / kSrcW + 1.5f / kSrcH;
    if (std::fabs(d) < px || (k.caps && std::fabs(capD) < px)) return {kFieldSkip, 0, 0, 0};
    const float body = d < 0 ? 1.f : 0.f;
    const float cap = k.caps && capD < 0 ? 1.f : 0.f;
    const cc::V4 bc = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, std::clamp(v, 0.f, 1.f), h.mix);
    const cc::V4 cc2 = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, std::clamp(peak, 0.f, 1.f), h.mix);
    const cc::V3 lb = cc::toLinear({bc[0], bc[1], bc[2]}), lc = cc::toLinear({cc2[0], cc2[1], cc2[2]});
    cc::V3 light{};
    for (int c = 0; c < 3; ++c)
      light[std::size_t(c)] = (lb[std::size_t(c)] * bc[3] * body + lc[std::size_t(c)] * cc2[3] * cap * 1.8f) *
                              std::max(h.intensity, 0.f);
    cc::V3 colour = cc::toSrgb(light);
    for (float& c : colour) c += srcDither(fx, fy);
    return fieldTailLight(colour, h.brightness, h.opacity, k.background);
  };
}

// ---- Tiles, the truchet tilings: the lattice is affine, so its footprint is exact.
struct FieldTiles {
  int tiling = 0;
  float scale = 0.4f, lineWidth = 0.3f, variation = 0.5f, sweep = 0.8f;
  bool filled = false;
  float speed = 0, phase = 0;
};

float fieldTilesHash(float x, float y, float z) {
  float q[3] = {srcFract(x * 0.1031f), srcFract(y * 0.1031f), srcFract(z * 0.1031f)};
  const float d = q[0] * (q[2] + 31.32f) + q[1] * (q[1] + 31.32f) + q[2] * (q[0] + 31.32f);
  for (float& c : q) c += d;
  return srcFract((q[0] + q[1]) * q[2]);
}

float fieldSegment(float px, float py, float ax, float ay, float bx, float by) {
  const float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  const float h = std::clamp((pax * bax + pay * bay) / std::max(bax * bax + bay * bay, 1e-6f), 0.f, 1.f);
  return std::hypot(pax - bax * h, pay - bay * h);
}

SrcFormula tilesTruchetFormula(SrcHead h, FieldTiles k, double seconds) {
  return [=](float u, float v, float fx, float fy) -> cc::V4 {
    const float cells = std::exp2(1 + 4.5f * k.scale);
    const float px = (u - 0.5f) * cells, py = (v - 0.5f) / kFieldAspect * cells;
    const float pw = std::max(std::hypot(cells / kSrcW, cells / kSrcW) * 0.70710678f, 0.000001f);
    const float cx = std::floor(px), cy = std::floor(py), fxc = px - cx, fyc = py - cy;
    const float pick = fieldTilesHash(cx, cy, 0);
    if (std::fabs(pick - k.variation) < 0.01f) return {kFieldSkip, 0, 0, 0};
    const bool alt = pick <= k.variation;
    float dW;
    if (k.tiling == 0) {
      const float c0x = alt ? 1.f : 0.f, c1x = alt ? 0.f : 1.f;
      dW = std::min(std::fabs(std::hypot(fxc - c0x, fyc) - 0.5f), std::fabs(std::hypot(fxc - c1x, fyc - 1) - 0.5f));
    } else {
      dW = alt ? std::min(fieldSegment(fxc, fyc, 0.5f, 0, 0, 0.5f), fieldSegment(fxc, fyc, 1, 0.5f, 0.5f, 1))
               : std::min(fieldSegment(fxc, fyc, 0.5f, 0, 1, 0.5f), fieldSegment(fxc, fyc, 0.5f, 1, 0, 0.5f));
    }
    const float shade = 1 + (fieldTilesHash(cx + 17.13f, cy + 17.13f, 17.13f) - 1) * k.variation;
    const float l = std::clamp(k.lineWidth, 0.f, 1.f);
    const float linePx = 0.6f + 9.4f * l, hw = 0.5f * linePx * pw, e = std::max(0.5f * pw, 0.000001f);
    float cov = (1 - srcSmooth(-e, e, std::fabs(dW) - hw)) * shade;
    cov *= srcSmooth(1.0f, 2.5f, (1 / pw) / std::max(linePx, 0.5f)) * std::clamp(l / 0.05f, 0.f, 1.f);
    if (k.filled) cov = shade;
    const double pulse = double(srcRate(k.speed)) * 0.3 * seconds + k.phase;
    const float P = float(pulse - std::floor(pulse));
    const float centre = ((cx + 0.5f) * 0.70710678f + (cy + 0.5f) * 0.70710678f) / 7;
    const float wave = 0.5f + 0.5f * std::sin(6.28318530718f * (centre - P));
    const float sweep = 1 + (2 * wave - 1) * k.sweep;
    float lit = std::clamp(cov * sweep * std::max(h.intensity, 0.f), 0.f, 1.f);
    if (!k.filled) lit += srcDither(fx, fy);
    const cc::V4 c = srcPaletteA(h.a, h.alphaA, h.b, h.alphaB, 1 - lit, h.mix);
    return srcTail({c[0], c[1], c[2]}, h.brightness, h.opacity * c[3]);
  };
}

const SrcHead kTilesHead{{0.98f, 0.82f, 0.55f}, {0.05f, 0.05f, 0.1f}, 1, 1, 0.5f};
const SrcHead kVoronoiHead{{0.95f, 0.45f, 0.85f}, {0.06f, 0.02f, 0.18f}, 1, 1, 0.5f};
const SrcHead kGridHead{{0.15f, 0.95f, 0.9f}, {0.02f, 0, 0.06f}};
const SrcHead kShapesHead{{1, 1, 1}, {0, 0, 0}};
const SrcHead kBarsHead{{0.15f, 1, 0.3f}, {1, 0.15f, 0.05f}, 1, 1, 0.35f};

}  // namespace

std::vector<SrcCase> srcFieldCases() {
  SrcHead voronoiWeak = kVoronoiHead;
  voronoiWeak.intensity = 0.6f;
  voronoiWeak.mix = 0.3f;
  SrcHead gridSeeThrough = kGridHead;
  gridSeeThrough.alphaB = 0.3f;
  gridSeeThrough.intensity = 0.7f;
  SrcHead shapesColoured{{1, 0.6f, 0.2f}, {0.1f, 0.2f, 0.5f}, 0.8f, 1};
  SrcHead barsDim = kBarsHead;
  barsDim.intensity = 0.7f;
  barsDim.mix = 0.6f;
  return {
      {"voronoi", {}, -1, 0.5, voronoiFormula(kVoronoiHead, {}, 0.5), "defaults: flat cells, points at rest"},
      {"voronoi", {{15, 0.2f}, {16, 1.f}, {17, 1.f}, {1, 0.3f}, {11, 0.6f}, {10, 0.3f}}, -1, 0.5,
       voronoiFormula(voronoiWeak, {0.2f, 1, 1, 0, 0.3f}, 0.5), "large cells, full orbit at a phase, weak"},
      {"voronoi", {{16, 0.f}, {0, 0.6f}}, -1, 1.0, voronoiFormula(kVoronoiHead, {0.4f, 0, 0.35f, 0.6f}, 1.0),
       "Jitter 0: a still lattice whatever the speed"},
      {"voronoi", {{0, 0.5f}, {15, 0.3f}}, -1, 0.7, voronoiFormula(kVoronoiHead, {0.3f, 0.85f, 0.35f, 0.5f}, 0.7),
       "orbiting"},
      // A seed of 16.7 leaves the hash at the mercy of fused multiply-adds: frame rates only.
      {"voronoi", {{15, 0.3f}}, 12, 0.2, nullptr, "re-seeded by a flash: the same at both rates"},
      {"voronoi", {{14, 1.f}, {0, 0.4f}}, 12, 0.5, nullptr, "borders: the same at both rates"},
      {"voronoi", {{14, 1.6f}, {18, 0.8f}}, -1, 0.3, nullptr, "crystal: the same at both rates"},
      {"grid", {}, -1, 0.5, gridFormula(kGridHead, {}, 0.5), "defaults: lines, still"},
      {"grid", {{13, 1.f}, {14, 0.9f}, {15, 0.1f}, {16, 0.f}}, -1, 0.3,
       gridFormula(kGridHead, {1, 0.9f, 0.1f, 0.f}, 0.3), "graph paper without glow"},
      {"grid", {{0, 0.5f}, {1, 0.3f}, {17, 0.8f}, {18, 0.5f}, {9, 0.3f}, {10, 0.7f}}, -1, 1.2,
       gridFormula(gridSeeThrough, {0, 0.5f, 0.2f, 0.2f, 0.8f, 0.5f, 0.5f, 0.3f}, 1.2),
       "scrolling X only, Phase on the moving axis, see-through ground"},
      {"grid", {{13, 2.f}, {0, 0.4f}}, 11, 0.6, nullptr, "floor, flashed: the same at both rates"},
      {"shapes", {{13, 0.f}}, -1, 0.4, shapesCircleFormula(kShapesHead, {}), "a filled circle"},
      {"shapes", {{13, 0.f}, {15, 0.4f}, {18, 0.5f}, {19, 0.2f}, {20, 0.3f}, {21, 0.6f}, {1, 1.f}, {2, 1.f}, {3, 0.6f},
                  {4, 0.2f}, {5, 0.8f}, {6, 0.1f}, {7, 0.2f}, {8, 0.5f}},
       -1, 0.4, shapesCircleFormula(shapesColoured, {0.4f, 0.5f, 0.2f, 0.3f, 0.6f}), "echoes and glow on a faint ground",
       true},
      {"shapes", {{0, 0.5f}, {18, 0.5f}, {16, 0.2f}}, 11, 0.7, nullptr, "a turning star outline: same at both rates"},
      {"bars", {}, -1, 0.5, barsFormula(kBarsHead, {}), "defaults: eight columns with caps"},
      {"bars", {{13, 0.1f}, {14, 1.f}, {22, 0.5f}, {24, 0.f}, {26, 0.4f}, {10, 0.7f}, {9, 0.6f}}, -1, 0.3,
       barsFormula(barsDim, {{0.1f, 1, 0.9f, 0.3f, 0.62f, 0.85f, 0.45f, 0.72f}, 0.5f, 0.4f, false}),
       "no caps, wide gaps, dim on a faint ground"},
      {"bars", {}, 11, 0.3, barsFormula(kBarsHead, {.flashed = true}),
       "a flash lifts every bar; at Speed 0 nothing falls back"},
      {"bars", {{0, 0.5f}, {21, 3.f}, {23, 0.5f}}, 11, 1.0, nullptr, "radial lamps falling: same at both rates"},
      {"bars", {{21, 2.f}, {0, 0.4f}}, 11, 1.0, nullptr, "mirrored, falling: same at both rates"},
      {"tunnel", {}, -1, 0.5, nullptr, "defaults: same at both rates"},
      {"tunnel", {{0, 0.5f}, {14, 2.f}, {16, 1.f}}, -1, 1.0, nullptr, "hex checks in flight"},
      {"tunnel", {{1, 0.3f}, {15, 0.f}, {16, 3.f}}, 12, 0.3, nullptr, "stripes twisting, a flash at Speed 0"},
      {"tunnel", {{0, 0.4f}, {14, 1.f}, {16, 2.f}, {18, 0.3f}, {9, 0.f}}, -1, 1.0, nullptr, "square dots, clear far end"},
      {"rings", {}, 11, 0.3, nullptr, "seeded rings and a flash"},
      // No auto ping before the time: a ping is born on a frame, which two rates place apart.
      {"rings", {{0, 0.5f}, {13, 0.1f}, {12, 1.f}, {18, 1.f}}, 11, 2.0, nullptr, "seeded and flashed rings expanding"},
      {"blobs", {}, -1, 0.5, nullptr, "defaults: glossy blobs"},
      {"blobs", {{0, 0.5f}, {14, 1.f}, {18, 2.f}}, 12, 1.0, nullptr, "16 outlined blobs, burst"},
      {"blobs", {{0, 0.3f}, {18, 0.f}, {17, 1.f}}, -1, 1.0, nullptr, "flat, wobbling"},
      {"clouds", {}, -1, 0.5, nullptr, "defaults"},
      {"clouds", {{0, 0.5f}, {15, 0.3f}, {17, 0.8f}}, 12, 1.0, nullptr, "drifting billows, lightning"},
      {"waves", {}, -1, 0.5, nullptr, "defaults: three still ribbons"},
      {"waves", {{0, 0.5f}, {14, 1.f}, {17, 1.f}}, 12, 1.0, nullptr, "eight triangles travelling, kicked"},
      {"waves", {{0, 0.4f}, {17, 2.f}, {22, 0.f}}, -1, 1.0, nullptr, "noise walk on a clear ground"},
      {"tiles", {}, -1, 0.5, tilesTruchetFormula(kTilesHead, {}, 0.5), "defaults: truchet curves"},
      {"tiles", {{14, 1.f}, {15, 0.2f}, {16, 0.6f}, {17, 0.8f}, {0, 0.5f}, {1, 0.2f}}, -1, 1.0,
       tilesTruchetFormula(kTilesHead, {1, 0.2f, 0.6f, 0.8f, 0.8f, false, 0.5f, 0.2f}, 1.0),
       "truchet lines, wide, sweeping"},
      {"tiles", {{19, 1.f}, {17, 0.3f}, {18, 0.f}}, -1, 0.2,
       tilesTruchetFormula(kTilesHead, {0, 0.4f, 0.3f, 0.3f, 0.f, true}, 0.2), "filled mosaic without sweep"},
      {"tiles", {{14, 1.f}, {0, 0.4f}}, 12, 1.0, nullptr, "truchet lines, re-dealt, sweeping"},
      {"tiles", {{14, 2.f}, {17, 1.f}}, -1, 0.5, nullptr, "hexagons, every cell alternate"},
      {"tiles", {{14, 3.f}, {19, 1.f}}, -1, 0.5, nullptr, "filled triangles"},
      {"tiles", {{14, 4.f}, {15, 0.6f}}, -1, 0.5, nullptr, "herringbone"},
      {"starfield", {}, -1, 0.5, nullptr, "defaults: still"},
      // Strikes are built from the generator's seed: both rates must draw the same bolts.
      {"lightning", {}, 11, 0.1, nullptr, "the primed strike and a flashed one"},
      // Particles are spawned from the generator's seed and stepped in fixed substeps.
      {"particles", {}, 12, 0.3, nullptr, "frozen rain at Speed 0, a burst"},
      {"particles", {{14, 1.f}, {15, 0.7f}, {0, 0.375f}}, -1, 1.0, nullptr, "snow falling"},
      {"particles", {{14, 3.f}, {0, 0.375f}, {19, 1.f}}, 12, 0.5, nullptr, "sparks thrown, additive"},
      {"particles", {{14, 4.f}, {0, 0.375f}, {18, 1.f}}, -1, 1.0, nullptr, "hollow bubbles rising"},
      {"lightning", {{13, 1.f}, {14, 1.f}, {17, 1.f}, {18, 1.f}, {12, 1.f}}, 11, 0.3, nullptr,
       "branchy, center out, long-lived"},
      {"lightning", {{18, 2.f}, {15, 1.f}, {16, 1.f}, {0, 0.1f}}, 11, 0.2, nullptr, "random edges, thick, flickering"},
      {"starfield", {{0, 0.5f}, {15, 0.6f}, {18, 0.8f}}, -1, 1.0, nullptr, "flying with warp"},
      {"starfield", {{1, 0.4f}, {14, 1.f}}, 12, 0.2, nullptr, "a surge at Speed 0 streaks without moving"},
  };
}

}  // namespace ovrak::test
