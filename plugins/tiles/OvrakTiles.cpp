// Tilings in Color A over a Color B field: truchet curves and lines, hexagons,
// triangles and a herringbone of bricks; a seeded hash picks each cell's glyph
// and shade, a wave sweeps across the cells, and a flash deals a new layout.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kTilesFragment = R"(#version 410 core
uniform int uTiling;
uniform float uCells;
uniform float uLinePx;
uniform float uLineFade;
uniform float uFilled;
uniform float uVariation;
uniform float uSweep;
uniform float uPulse;
uniform float uSeed;
const float kSqrt3 = 1.73205080757;
const vec2 kSweepDir = vec2(0.70710678, 0.70710678);
float cellHash(vec3 q) {
  q = fract(q * 0.1031 + uSeed);
  q += dot(q, q.zyx + 31.32);
  return fract((q.x + q.y) * q.z);
}
// Offset from the nearer hexagon centre in xy, its cell id in zw.
vec4 hexLattice(vec2 p) {
  const vec2 s = vec2(1.0, kSqrt3);
  vec2 a = floor(p / s) + 0.5;
  vec2 b = floor((p - vec2(0.5, 1.0)) / s) + 0.5;
  vec2 ha = p - a * s;
  vec2 hb = p - (b + 0.5) * s;
  return dot(ha, ha) < dot(hb, hb) ? vec4(ha, a) : vec4(hb, b + 0.5);
}
float hexInterior(vec2 o) {
  o = abs(o);
  return max(dot(o, vec2(0.5, kSqrt3 * 0.5)), o.x);
}
float triangleLines(vec2 p) {
  const float h = kSqrt3 * 0.5;
  float d0 = abs(fract(p.y / h + 0.5) - 0.5);
  float d1 = abs(fract(dot(p, vec2(-h, 0.5)) / h + 0.5) - 0.5);
  float d2 = abs(fract(dot(p, vec2(h, 0.5)) / h + 0.5) - 0.5);
  return min(d0, min(d1, d2)) * h;
}
// Every distance here folds at a wall, so the edge comes from the lattice footprint.
float strokeCover(float d, float halfWidth, float pw) {
  float e = max(0.5 * pw, 0.000001);
  return 1.0 - smoothstep(-e, e, abs(d) - halfWidth);
}
float densityFade(float pw, float widthPx) { return smoothstep(1.0, 2.5, (1.0 / pw) / max(widthPx, 0.5)); }
void main() {
  vec2 p = vec2(uv.x - 0.5, (uv.y - 0.5) / max(uAspect, 0.0001)) * uCells;
  float pw = max(length(fwidth(p)) * 0.70710678, 0.000001);
  float filled = uFilled >= 0.5 ? 1.0 : 0.0;
  vec3 id = vec3(0.0);
  vec2 centre = vec2(0.0);
  float dW = 1000000.0;
  float dI = 1000000.0;
  float a = 0.0;
  if (uTiling <= 1) {
    vec2 c = floor(p);
    vec2 f = p - c;
    id = vec3(c, 0.0);
    centre = c + 0.5;
    a = cellHash(id) <= uVariation ? 1.0 : 0.0;
    if (uTiling == 0) {
      vec2 c0 = a > 0.5 ? vec2(1.0, 0.0) : vec2(0.0, 0.0);
      vec2 c1 = a > 0.5 ? vec2(0.0, 1.0) : vec2(1.0, 1.0);
      dW = min(abs(zsdCircle(f - c0, 0.5)), abs(zsdCircle(f - c1, 0.5)));
    } else {
      const vec2 m0 = vec2(0.5, 0.0), m1 = vec2(1.0, 0.5), m2 = vec2(0.5, 1.0), m3 = vec2(0.0, 0.5);
      dW = a > 0.5 ? min(zsdSegment(f, m0, m3), zsdSegment(f, m1, m2))
                   : min(zsdSegment(f, m0, m1), zsdSegment(f, m2, m3));
    }
  } else if (uTiling == 2) {
    vec4 h = hexLattice(p);
    centre = p - h.xy;
    id = vec3(h.zw, 1.0);
    a = cellHash(id) <= uVariation ? 1.0 : 0.0;
    float t = hexInterior(h.xy);
    dW = t - 0.5;
    dI = t - 0.5 * 0.55;
  } else if (uTiling == 3) {
    vec2 r = vec2(p.x - p.y / kSqrt3, p.y * 2.0 / kSqrt3);
    vec2 c = floor(r);
    vec2 f = r - c;
    float up = f.x + f.y >= 1.0 ? 1.0 : 0.0;
    vec2 cs = c + (up > 0.5 ? vec2(2.0 / 3.0) : vec2(1.0 / 3.0));
    centre = vec2(cs.x + 0.5 * cs.y, cs.y * kSqrt3 * 0.5);
    id = vec3(c, up);
    a = cellHash(id) <= uVariation ? 1.0 : 0.0;
    dW = triangleLines(p);
    dI = dW - 0.13;
  } else {
    vec2 c = floor(p);
    float r = mod(c.x + c.y, 4.0);
    vec2 size;
    vec2 origin;
    if (r < 1.5) {
      size = vec2(2.0, 1.0);
      origin = c - vec2(r >= 0.5 ? 1.0 : 0.0, 0.0);
    } else {
      size = vec2(1.0, 2.0);
      origin = c - vec2(0.0, r >= 2.5 ? 1.0 : 0.0);
    }
    centre = origin + size / 2.0;
    id = vec3(origin, 2.0);
    a = cellHash(id) <= uVariation ? 1.0 : 0.0;
    dW = zsdBox(p - centre, size / 2.0);
    dI = dW + 0.2;
  }
  float shade = mix(1.0, cellHash(id + 17.13), uVariation);
  float owns = uTiling <= 1 ? 1.0 : 0.0;
  float hw = 0.5 * uLinePx * pw;
  float cov = strokeCover(dW, hw, pw) * mix(1.0, shade, owns);
  cov = max(cov, strokeCover(dI, 0.7 * hw, pw) * a * shade);
  cov = cov * densityFade(pw, uLinePx) * uLineFade;
  cov = mix(cov, shade, filled);
  float wave = 0.5 + 0.5 * sin(6.28318530718 * (dot(centre, kSweepDir) / 7.0 - uPulse));
  float sweep = mix(1.0, 2.0 * wave, uSweep);
  float lit = clamp(cov * sweep * max(uIntensity, 0.0), 0.0, 1.0);
  lit += zcDither(gl_FragCoord.xy) * (1.0 - filled);
  vec4 colour = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, 1.0 - lit, uMix);
  fragColor = zcTailA(colour, uBrightness, uOpacity);
}
)";

constexpr const char* kTilesTilings[] = {"Truchet Curves", "Truchet Lines", "Hex", "Triangles", "Herringbone"};

constexpr NativeParam kTilesParams[] = {
    {"Tiling", ovrak::ffgl::kParamOption, 0.f, 0.f, 4.f, nullptr, kTilesTilings, 5},
    {"Scale", ovrak::ffgl::kParamStandard, 0.4f},
    {"Line Width", ovrak::ffgl::kParamStandard, 0.3f},
    {"Variation", ovrak::ffgl::kParamStandard, 0.5f},
    {"Sweep", ovrak::ffgl::kParamStandard, 0.8f},
    {"Filled", ovrak::ffgl::kParamBoolean, 0.f},
};

const std::string& tilesFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kTilesFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kTilesConfig{.hasPhase = true,
                                                      .hasColorMix = true,
                                                      .hasFlash = true,
                                                      .colorA = {0.98f, 0.82f, 0.55f},
                                                      .colorB = {0.05f, 0.05f, 0.1f},
                                                      .colorMix = 0.5f};

class OvrakTiles final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakTiles()
      : SinglePassSource(kTilesConfig, kTilesParams, std::size(kTilesParams), tilesFragmentText(),
                         "Created Ovrak Tiles plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      if (flashFired) {
        seed_.next();
      }
      advance(pulse_, 0.3);
      const float l = ownClamped(o + 2, 0.f, 1.f);
      p.set1i("uTiling", ownOption(o, 4));
      p.set1f("uCells", std::exp2(1.f + 4.5f * own(o + 1)));
      p.set1f("uLinePx", 0.6f + 9.4f * l);
      p.set1f("uLineFade", std::clamp(l / 0.05f, 0.f, 1.f));
      p.set1f("uFilled", own(o + 5) >= 0.5f ? 1.f : 0.f);
      p.set1f("uVariation", own(o + 3));
      p.set1f("uSweep", own(o + 4));
      p.set1f("uPulse", float(pulse_.fraction()));
      p.set1f("uSeed", seed_.seed);
    });
  }

 private:
  zorp::nativehead::SourceTime pulse_;
  zorp::nativehead::FlashSeed seed_;
};

PluginDescriptor gTilesDescriptor(createPluginInstance<OvrakTiles>, "OV19", "Ovrak Tiles", ovrak::ffgl::kTypeSource,
                                  "Truchet, hex, triangle and brick tilings — Ovrak native source",
                                  "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
