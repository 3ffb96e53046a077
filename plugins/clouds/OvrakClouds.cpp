// Lit clouds over a sky: a domain-warped fractal field folded toward billows,
// cut into cover by a soft knee and lit through two more taps of the same
// field toward a movable light; a flash strikes lightning at a random point.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuNoise.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kCloudsFragment = R"(#version 410 core
uniform vec2 uDrift;
uniform float uEvolve;
uniform float uOctaves;
uniform float uBillow;
uniform float uKneeLo;
uniform float uKneeHi;
uniform vec2 uLightDir;
uniform float uLight;
uniform vec2 uFlashPoint;
const int kMaxOctaves = 5;
// Not 2.0: an exact doubling lines the octaves up on one lattice and scars it.
const float kLacunarity = 2.07;
const float kFalloff = 0.55;
const float kAmbient = 0.08;
const float kStepNear = 0.10;
const float kStepFar = 0.30;
const float kLightGain = 3.5;
const float kShadow = 0.62;
const float kGlowCore = 26.0;
const float kGlowBroad = 2.5;
float cloudFbm(vec2 q, float z, float octaves, float billow) {
  float sum = 0.0;
  float norm = 0.0;
  float amp = 1.0;
  float freq = 1.0;
  for (int i = 0; i < kMaxOctaves; ++i) {
    float w = clamp(octaves - float(i), 0.0, 1.0);
    if (w <= 0.0) break;
    float n = zorpNoise(vec3(q * freq + vec2(7.31, 4.17) * float(i), z * freq));
    n = mix(n, 2.0 * abs(n) - 1.0, billow);
    sum += amp * w * n;
    norm += amp * w;
    freq *= kLacunarity;
    amp *= kFalloff;
  }
  return norm > 0.000001 ? sum / norm : sum;
}
float cloudCoverage(float f) { return smoothstep(uKneeLo, uKneeHi, f); }
void main() {
  vec2 p = vec2((uv.x - 0.5) * uAspect, uv.y - 0.5);
  vec2 q = p + uDrift;
  float warp = mix(0.10, 0.045, uBillow);
  vec2 w = vec2(zorpNoise(vec3(q * 0.55 + vec2(11.3, 4.7), uEvolve * 0.6)),
                zorpNoise(vec3(q * 0.55 + vec2(27.1, 19.4), uEvolve * 0.6)));
  q += w * warp;
  float f = cloudFbm(q, uEvolve, uOctaves, uBillow);
  float cov = cloudCoverage(f);
  float fNear = cloudFbm(q + uLightDir * kStepNear, uEvolve, uOctaves, uBillow);
  float fFar = cloudFbm(q + uLightDir * kStepFar, uEvolve, min(uOctaves, 3.0), uBillow);
  float bevel = clamp(0.5 + (f - fNear) * kLightGain, 0.0, 1.0);
  float shadow = 1.0 - kShadow * cloudCoverage(fFar);
  float shade = kAmbient + (1.0 - kAmbient) * mix(1.0, bevel * shadow, uLight);
  float dth = zcDither(gl_FragCoord.xy);
  vec4 cloudA = zcPaletteA(uColorB, uAlphaB, uColorA, uAlphaA, clamp(shade + dth, 0.0, 1.0), uMix);
  vec4 linA = zcOver(vec4(zcToLinear(cloudA.rgb), cloudA.a * clamp(cov + dth, 0.0, 1.0)),
                     vec4(zcToLinear(uColorB), uAlphaB));
  vec2 dp = p - uFlashPoint;
  float d2 = dot(dp, dp);
  float glow = uFlash * (exp(-d2 * kGlowCore) * 0.9 + exp(-d2 * kGlowBroad) * 0.35);
  vec3 lin = linA.rgb + zcToLinear(uColorA) * uAlphaA * glow * (0.3 + 0.7 * cov);
  vec3 ground = zcToSrgb(linA.rgb);
  fragColor = zcTailA(zcAddLight(vec4(zcToSrgb(lin) - ground, 0.0), vec4(ground, linA.a)), uBrightness, uOpacity);
}
)";

constexpr NativeParam kCloudsParams[] = {
    {"Density", ovrak::ffgl::kParamStandard, 0.5f},     {"Drift Angle", ovrak::ffgl::kParamStandard, 0.f},
    {"Detail", ovrak::ffgl::kParamStandard, 0.6f},      {"Billow", ovrak::ffgl::kParamStandard, 0.2f},
    {"Light Angle", ovrak::ffgl::kParamStandard, 0.875f}, {"Softness", ovrak::ffgl::kParamStandard, 0.3f},
};

const std::string& cloudsFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kCloudsFragment, {zorp::gpunoise::noiseGlslSource(), zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kCloudsConfig{.hasPhase = true,
                                                       .hasColorMix = true,
                                                       .hasFlash = true,
                                                       .colorA = {1.f, 0.86f, 0.66f},
                                                       .colorB = {0.07f, 0.1f, 0.24f},
                                                       .colorMix = 0.5f,
                                                       .decay = 0.18f};

class OvrakClouds final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakClouds()
      : SinglePassSource(kCloudsConfig, kCloudsParams, std::size(kCloudsParams), cloudsFragmentText(),
                         "Created Ovrak Clouds plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      if (flashFired) {
        strikeX_ = float((strikes_.step() >> 8) % 65536u) / 65535.f * 0.84f - 0.42f;
        strikeY_ = float((strikes_.step() >> 8) % 65536u) / 65535.f * 0.72f - 0.36f;
      }
      advance(drift_, 0.06);
      advance(evolve_, 0.05);

      zorp::gpunoise::NoiseParams noise;
      noise.type = 1;
      noise.period = 0.95f;
      noise.amplitude = 1.f;
      noise.offset = 0.f;
      zorp::gpunoise::setUniforms(p.program(), noise);

      const float aspect = AspectRatio();
      const float a = -6.2831855f * own(o + 1), b = -6.2831855f * own(o + 4);
      const float L = float(drift_.sum());
      const float billow = own(o + 3);
      const float k = 0.85f - 1.7f * own(o) - 0.4f * billow;
      const float s = 0.03f + 0.55f * ownClamped(o + 5, 0.f, 1.f);
      p.set2f("uDrift", std::cos(a) * L, std::sin(a) * L);
      p.set1f("uEvolve", float(evolve_.sum()));
      p.set1f("uOctaves", 2.f + 3.f * ownClamped(o + 2, 0.f, 1.f));
      p.set1f("uBillow", std::clamp(billow, 0.f, 1.f));
      p.set1f("uKneeLo", k - s);
      p.set1f("uKneeHi", k + s);
      p.set2f("uLightDir", std::cos(b), std::sin(b));
      p.set1f("uLight", std::clamp(intensityValue(), 0.f, 1.f));
      p.set2f("uFlashPoint", aspect * strikeX_, strikeY_);
    });
  }

 private:
  zorp::nativehead::SourceTime drift_;
  zorp::nativehead::SourceTime evolve_;
  zorp::nativehead::SourceLcg strikes_;
  float strikeX_ = 0.18f;
  float strikeY_ = 0.12f;
};

PluginDescriptor gCloudsDescriptor(createPluginInstance<OvrakClouds>, "OV23", "Ovrak Clouds", ovrak::ffgl::kTypeSource,
                                   "Lit volumetric clouds and fog — Ovrak native source",
                                   "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
