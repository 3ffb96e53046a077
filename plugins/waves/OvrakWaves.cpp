// A stack of oscilloscope ribbons (sine, triangle or a noise walk), each an
// anti-aliased stroke with a glow halo, summed as light; a flash kicks the
// amplitude.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kWavesFragment = R"(#version 410 core
uniform int uCount;
uniform int uShape;
uniform float uAmp;
uniform float uFreq;
uniform float uSpacing;
uniform float uFan;
uniform float uPhase;
uniform float uWidthPx;
uniform float uGlowReach;
uniform float uBackground;
float latticeHash(float n) {
  n = fract(n * 0.1031);
  n *= n + 33.33;
  n *= n + n;
  return fract(n);
}
// Folded to 256 lattice cells, so the walk repeats where the travel phase wraps.
float walk(float u) {
  float k = floor(u);
  float f = u - k;
  return mix(latticeHash(mod(k, 256.0)), latticeHash(mod(k + 1.0, 256.0)), f * f * (3.0 - 2.0 * f)) * 2.0 - 1.0;
}
void main() {
  vec2 p = vec2((uv.x - 0.5) * uAspect, uv.y - 0.5);
  float mid = 0.5 * float(uCount - 1);
  vec3 light = vec3(0.0);
  for (int i = 0; i < uCount; ++i) {
    float u = uFreq * p.x - uPhase + uFan * float(i) / float(uCount);
    float w;
    float s;
    if (uShape == 1) {
      float q = fract(u - 0.25) - 0.5;
      w = 4.0 * abs(q) - 1.0;
      s = 4.0 * sign(q);
    } else if (uShape == 2) {
      w = walk(u);
      s = (walk(u + 0.01) - walk(u - 0.01)) / 0.02;
    } else {
      w = sin(6.28318530718 * u);
      s = 6.28318530718 * cos(6.28318530718 * u);
    }
    float base = (float(i) - mid) * uSpacing;
    float slope = uAmp * s * uFreq;
    float d = (p.y - base - uAmp * w) / sqrt(1.0 + slope * slope);
    float energy = zsStroke(d, uWidthPx, 0.0) + zsGlow(abs(d), uGlowReach);
    float t = uCount > 1 ? float(i) / float(uCount - 1) : 0.0;
    vec4 c = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, t, uMix);
    light += zcToLinear(c.rgb) * (c.a * energy);
  }
  vec3 colour = zcToSrgb(light) + zcDither(gl_FragCoord.xy);
  fragColor = zcTailLight(colour, uBrightness, uOpacity, uBackground);
}
)";

constexpr const char* kWavesShapes[] = {"Sine", "Triangle", "Noise Walk"};

constexpr NativeParam kWavesParams[] = {
    {"Wave Count", ovrak::ffgl::kParamStandard, 0.286f},
    {"Amplitude", ovrak::ffgl::kParamStandard, 0.35f},
    {"Frequency", ovrak::ffgl::kParamStandard, 0.4f},
    {"Shape", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kWavesShapes, 3},
    {"Stack Spread", ovrak::ffgl::kParamStandard, 0.5f},
    {"Phase Fan", ovrak::ffgl::kParamStandard, 0.35f},
    {"Line Width", ovrak::ffgl::kParamStandard, 0.15f},
    {"Glow", ovrak::ffgl::kParamStandard, 0.3f},
    {"Background", ovrak::ffgl::kParamStandard, 1.f},
};

const std::string& wavesFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kWavesFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kWavesConfig{.hasPhase = true,
                                                      .hasColorMix = true,
                                                      .hasFlash = true,
                                                      .colorA = {0.1f, 0.9f, 1.f},
                                                      .colorB = {1.f, 0.15f, 0.6f},
                                                      .colorMix = 0.5f};

class OvrakWaves final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakWaves()
      : SinglePassSource(kWavesConfig, kWavesParams, std::size(kWavesParams), wavesFragmentText(),
                         "Created Ovrak Waves plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(travel_, 0.25);
      const int count = int(std::clamp(std::round(7.f * own(o)) + 1.f, 1.f, 8.f));
      const float aspect = AspectRatio();
      p.set1i("uCount", count);
      p.set1i("uShape", ownOption(o + 3, 2));
      p.set1f("uAmp", 0.45f * own(o + 1) + 0.45f * intensityValue() * flashValue);
      p.set1f("uFreq", 0.5f * std::exp2(5.f * own(o + 2)) / std::max(aspect, 0.0001f));
      p.set1f("uSpacing", 0.9f * own(o + 4) / float(std::max(count - 1, 1)));
      p.set1f("uFan", own(o + 5));
      p.set1f("uPhase", float(std::fmod(travel_.sum(), 256.0)));
      p.set1f("uWidthPx", 1.f + 11.f * own(o + 6));
      p.set1f("uGlowReach", 0.12f * own(o + 7));
      p.set1f("uBackground", ownClamped(o + 8, 0.f, 1.f));
    });
  }

 private:
  zorp::nativehead::SourceTime travel_;
};

PluginDescriptor gWavesDescriptor(createPluginInstance<OvrakWaves>, "OV14", "Ovrak Waves", ovrak::ffgl::kTypeSource,
                                  "Stacked oscilloscope ribbons with glow — Ovrak native source",
                                  "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
