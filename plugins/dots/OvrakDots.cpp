// A halftone field of dots on a lattice whose sizes breathe with a travelling
// wave, round, square or diamond, jittered per cell; a flash punches them up.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kDotsFragment = R"(#version 410 core
uniform int uShape;
uniform float uPitch;
uniform float uDotSize;
uniform vec2 uWaveDir;
uniform float uWaveLength;
uniform float uWaveDepth;
uniform float uPhase;
uniform float uJitter;
// Keyed on the cell, so a dot's jitter never changes while the wave passes.
vec2 cellHash(vec2 cell) {
  vec3 h = fract(vec3(cell.x, cell.y, cell.x) * vec3(0.1031, 0.1030, 0.0973));
  h += dot(h, h.yzx + 33.33);
  return fract(vec2(h.x + h.y, h.x + h.z) * vec2(h.z, h.y));
}
// The wave is sampled at the dot's centre, so every pixel of one dot agrees on its size.
float cellRadius(vec2 centre) {
  float k = 6.28318530718 / max(uWaveLength * uPitch, 0.00001);
  float w = sin(dot(centre, uWaveDir) * k - uPhase * 6.28318530718);
  float r = uDotSize * uPitch * (1.0 + uWaveDepth * uIntensity * w);
  return max(r, 0.0) * (1.0 + uFlash * uIntensity);
}
float dotDistance(vec2 q, float r) {
  if (uShape == 1) return zsdBox(q, vec2(r));
  if (uShape == 2) {
    const float c = 0.70710678;
    return zsdBox(vec2(c * (q.x + q.y), c * (q.x - q.y)), vec2(c * r));
  }
  return zsdCircle(q, r);
}
void main() {
  vec2 p = vec2(uv.x * uAspect, uv.y);
  vec2 base = floor(p / uPitch);
  float d = 1e9;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      vec2 cell = base + vec2(i, j);
      vec2 centre = (cell + 0.5) * uPitch + (cellHash(cell) - 0.5) * uJitter * uPitch;
      d = min(d, dotDistance(p - centre, cellRadius(centre)));
    }
  }
  float cov = clamp(zsFill(d, 0.35) + zcDither(gl_FragCoord.xy), 0.0, 1.0);
  vec4 c = zcOver(vec4(zcToLinear(uColorA), cov * uAlphaA), vec4(zcToLinear(uColorB), uAlphaB));
  fragColor = zcTailA(vec4(zcToSrgb(c.rgb), c.a), uBrightness, uOpacity);
}
)";

constexpr const char* kDotsShapes[] = {"Round", "Square", "Diamond"};

constexpr NativeParam kDotsParams[] = {
    {"Pitch", ovrak::ffgl::kParamStandard, 0.5f},
    {"Dot Size", ovrak::ffgl::kParamStandard, 0.5f},
    {"Shape", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kDotsShapes, 3},
    {"Wave Direction", ovrak::ffgl::kParamStandard, 0.125f},
    {"Wavelength", ovrak::ffgl::kParamStandard, 0.5f},
    {"Wave Depth", ovrak::ffgl::kParamStandard, 0.4f},
    {"Jitter", ovrak::ffgl::kParamStandard, 0.f},
};

const std::string& dotsFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kDotsFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kDotsConfig{
    .hasPhase = true, .hasFlash = true, .colorA = {1.f, 0.75f, 0.2f}, .colorB = {0.02f, 0.01f, 0.06f}};

class OvrakDots final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakDots()
      : SinglePassSource(kDotsConfig, kDotsParams, std::size(kDotsParams), dotsFragmentText(),
                         "Created Ovrak Dots plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(wave_, 0.25);
      const float a = -6.2831855f * own(o + 3);
      p.set1i("uShape", ownOption(o + 2, 2));
      p.set1f("uPitch", std::pow(42.6666679f, ownClamped(o, 0.f, 1.f)) / 128.f);
      p.set1f("uDotSize", 0.7f * ownClamped(o + 1, 0.f, 1.f));
      p.set2f("uWaveDir", std::cos(a), std::sin(a));
      p.set1f("uWaveLength", 2.f * std::pow(16.f, ownClamped(o + 4, 0.f, 1.f)));
      p.set1f("uWaveDepth", ownClamped(o + 5, 0.f, 1.f));
      p.set1f("uPhase", float(wave_.fraction()));
      p.set1f("uJitter", ownClamped(o + 6, 0.f, 1.f));
    });
  }

 private:
  zorp::nativehead::SourceTime wave_;
};

PluginDescriptor gDotsDescriptor(createPluginInstance<OvrakDots>, "OV05", "Ovrak Dots", ovrak::ffgl::kTypeSource,
                                 "Dot matrix / halftone field with traveling size waves — Ovrak native source",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
