// A scrolling, evolving 3-D noise field mapped onto the head colours, or cut
// into a two-colour matte by "Threshold"; each flash re-seeds the field.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuNoise.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kNoiseFragment = R"(#version 410 core
uniform vec2 uDrift;
uniform float uEvolve;
uniform float uThreshold;
void main() {
  vec3 p = vec3((uv.x - 0.5) * uAspect + uDrift.x, (uv.y - 0.5) + uDrift.y, uEvolve);
  float t = zorpNoise(p);
  t = clamp((t - 0.5) * max(uIntensity, 0.0) + 0.5, 0.0, 1.0);
  if (uThreshold > 0.0) {
    float w = max(fwidth(t), 0.00001);
    t = smoothstep(uThreshold - w, uThreshold + w, t);
  } else {
    t = clamp(t + zcDither(gl_FragCoord.xy), 0.0, 1.0);
  }
  vec4 colour = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, t, uMix);
  fragColor = zcTailA(colour, uBrightness, uOpacity);
}
)";

constexpr const char* kNoiseStyles[] = {"Perlin", "Simplex", "Value", "Worley", "Random"};

constexpr NativeParam kNoiseParams[] = {
    {"Style", ovrak::ffgl::kParamOption, 0.f, 0.f, 4.f, nullptr, kNoiseStyles, 5},
    {"Scale", ovrak::ffgl::kParamStandard, 0.4f},
    {"Detail", ovrak::ffgl::kParamStandard, 0.4f},
    {"Drift X", ovrak::ffgl::kParamStandard, 0.5f},
    {"Drift Y", ovrak::ffgl::kParamStandard, 0.5f},
    {"Evolve", ovrak::ffgl::kParamStandard, 0.35f},
    {"Contrast", ovrak::ffgl::kParamStandard, 0.5f},
    {"Threshold", ovrak::ffgl::kParamStandard, 0.f},
};

const std::string& noiseFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kNoiseFragment, {zorp::gpunoise::noiseGlslSource(), zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kNoiseConfig{
    .hasPhase = true, .hasColorMix = true, .hasFlash = true, .colorMix = 0.5f};

class OvrakNoise final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakNoise()
      : SinglePassSource(kNoiseConfig, kNoiseParams, std::size(kNoiseParams), noiseFragmentText(),
                         "Created Ovrak Noise plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      const float period = std::exp2(-5.5f * own(o + 1));
      if (flashFired) {
        seed_.next();
      }
      advance(driftX_, (2.0 * double(own(o + 3)) - 1.0) * 0.25);
      advance(driftY_, (2.0 * double(own(o + 4)) - 1.0) * 0.25);
      advance(evolve_, double(period) * double(own(o + 5)) * 0.9);

      const float detail = own(o + 2);
      zorp::gpunoise::NoiseParams noise;
      noise.type = ownOption(o, 4);
      noise.seed = seed_.seed;
      noise.period = period;
      noise.harmonics = int(std::clamp(std::round(5.f * detail), 0.f, 5.f));
      noise.roughness = 0.35f + 0.3f * detail;
      noise.exponent = std::exp2(3.f * (0.5f - own(o + 6)));
      zorp::gpunoise::setUniforms(p.program(), noise);
      p.set2f("uDrift", float(driftX_.sum()), float(driftY_.sum()));
      p.set1f("uEvolve", float(evolve_.sum()));
      p.set1f("uThreshold", own(o + 7));
    });
  }

 private:
  zorp::nativehead::SourceTime driftX_, driftY_, evolve_;
  zorp::nativehead::FlashSeed seed_;
};

PluginDescriptor gNoiseDescriptor(createPluginInstance<OvrakNoise>, "OV06", "Ovrak Noise", ovrak::ffgl::kTypeSource,
                                  "Palette-mapped noise field — Ovrak native source",
                                  "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
