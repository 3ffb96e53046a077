// A cellular field of square cells: flat-shaded cells, glowing walls or
// bevelled crystal facets; the points orbit inside their cells and a flash
// re-seeds the whole field.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kVoronoiFragment = R"(#version 410 core
uniform float uBorderPx;
uniform float uBevel;
uniform int uStyle;
uniform float uCells;
uniform float uJitter;
uniform float uDrift;
uniform float uDriftPhase;
uniform float uSeed;
vec2 cellPoint(vec2 c) {
  vec3 q = fract(vec3(c.x, c.y, c.x) * vec3(0.1031, 0.1030, 0.0973) + uSeed);
  q += dot(q, q.yzx + 33.33);
  vec2 h = fract(vec2((q.x + q.y) * q.z, (q.x + q.z) * q.y));
  vec2 orbit = 0.5 + 0.5 * sin(6.28318530718 * (uDriftPhase + h));
  return mix(vec2(0.5), mix(h, orbit, uDrift), uJitter);
}
// Salted apart from the point hash so a cell's shade does not follow its point.
float cellShade(vec2 c) {
  vec3 q = fract(vec3(c.y, c.x, c.y) * 0.1031 + uSeed * 0.618 + 0.371);
  q += dot(q, q.yzx + 31.32);
  return fract((q.x + q.y) * q.z);
}
void main() {
  vec2 p = vec2(uv.x, uv.y / max(uAspect, 0.0001)) * uCells;
  float pw = max(length(fwidth(p)) * 0.70710678, 0.000001);
  vec2 ip = floor(p);
  vec2 fp = p - ip;
  float best = 8.0;
  vec2 mr = vec2(0.0);
  vec2 mg = vec2(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      vec2 g = vec2(x, y);
      vec2 r = g + cellPoint(ip + g) - fp;
      float d = dot(r, r);
      if (d < best) {
        best = d;
        mr = r;
        mg = g;
      }
    }
  }
  // The exact distance to the nearest bisector keeps the corners sharp.
  float wall = 8.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      vec2 g = mg + vec2(x, y);
      vec2 r = g + cellPoint(ip + g) - fp;
      vec2 dv = r - mr;
      if (dot(dv, dv) > 0.000001) wall = min(wall, dot(0.5 * (mr + r), dv / length(dv)));
    }
  }
  float f1 = sqrt(best);
  float id = cellShade(ip + mg);
  float lit;
  if (uStyle == 1) {
    float halfW = 0.5 * uBorderPx * pw;
    float e = 0.5 * pw;
    float core = 1.0 - smoothstep(-e, e, wall - halfW);
    float gk = 3.0 * uBorderPx * pw;
    float gf = gk / (gk + max(wall - halfW, 0.0));
    lit = clamp(core + 0.45 * gf * gf, 0.0, 1.0);
  } else if (uStyle == 2) {
    float bevel = smoothstep(0.0, max(uBevel, 1.5 * pw), wall);
    float face = mix(0.30, 1.0, id);
    float core = 1.0 - clamp(1.5 * f1, 0.0, 1.0);
    lit = bevel * face * (0.7 + 0.6 * core);
  } else {
    lit = id;
  }
  lit = clamp(lit * max(uIntensity, 0.0), 0.0, 1.0);
  if (uStyle != 0) lit += zcDither(gl_FragCoord.xy);
  vec4 colour = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, 1.0 - lit, uMix);
  fragColor = zcTailA(colour, uBrightness, uOpacity);
}
)";

constexpr const char* kVoronoiStyles[] = {"Cells", "Borders", "Crystal"};

constexpr NativeParam kVoronoiParams[] = {
    {"Style", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kVoronoiStyles, 3},
    {"Density", ovrak::ffgl::kParamStandard, 0.4f},
    {"Jitter", ovrak::ffgl::kParamStandard, 0.85f},
    {"Drift", ovrak::ffgl::kParamStandard, 0.35f},
    {"Border Width", ovrak::ffgl::kParamStandard, 0.25f},
};

const std::string& voronoiFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kVoronoiFragment, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kVoronoiConfig{.hasPhase = true,
                                                        .hasColorMix = true,
                                                        .hasFlash = true,
                                                        .colorA = {0.95f, 0.45f, 0.85f},
                                                        .colorB = {0.06f, 0.02f, 0.18f},
                                                        .colorMix = 0.5f};

class OvrakVoronoi final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakVoronoi()
      : SinglePassSource(kVoronoiConfig, kVoronoiParams, std::size(kVoronoiParams), voronoiFragmentText(),
                         "Created Ovrak Voronoi plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      if (flashFired) {
        seed_.next();
      }
      advance(orbit_, 0.12);
      const float border = own(o + 4);
      p.set1f("uBorderPx", 9.5f * border + 0.5f);
      p.set1f("uBevel", 0.45f * border + 0.03f);
      p.set1i("uStyle", ownOption(o, 2));
      p.set1f("uCells", std::exp2(1.f + 5.f * own(o + 1)));
      p.set1f("uJitter", own(o + 2));
      p.set1f("uDrift", own(o + 3));
      p.set1f("uDriftPhase", float(orbit_.fraction()));
      p.set1f("uSeed", seed_.seed);
    });
  }

 private:
  zorp::nativehead::SourceTime orbit_;
  zorp::nativehead::FlashSeed seed_;
};

PluginDescriptor gVoronoiDescriptor(createPluginInstance<OvrakVoronoi>, "OV12", "Ovrak Voronoi",
                                    ovrak::ffgl::kTypeSource,
                                    "Cellular field — cells, borders and crystal — Ovrak native source",
                                    "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
