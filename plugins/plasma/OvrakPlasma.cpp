// A demoscene plasma: two to six plane sine waves of incommensurate
// directions and frequencies, optionally warped by noise, folded into a
// palette position that cycles; a flash kicks both clocks by half a cycle.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuNoise.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kPlasmaFragment = R"(#version 410 core
uniform int uTerms;
uniform float uZoom;
uniform float uWarp;
uniform float uWarpZ;
uniform float uPhase;
uniform float uCycle;
const vec2 kDir[6] = vec2[6](vec2(1.0, 0.0), vec2(-0.5878, 0.8090), vec2(0.7071, 0.7071), vec2(0.9511, -0.3090),
                             vec2(-0.8090, -0.5878), vec2(0.1045, 0.9945));
const float kFreq[6] = float[6](1.00, 1.37, 0.83, 1.91, 2.53, 0.61);
const float kSpeed[6] = float[6](1.00, -0.73, 1.41, -1.17, 0.62, -1.83);
void main() {
  vec2 p = vec2((uv.x - 0.5) * uAspect, uv.y - 0.5) * uZoom;
  if (uWarp > 0.0) {
    vec2 n = vec2(zorpNoise(vec3(p.x, p.y, uWarpZ)), zorpNoise(vec3(p.x + 41.7, p.y + 17.3, uWarpZ)));
    p += uWarp * (n - 0.5);
  }
  float sum = 0.0;
  for (int i = 0; i < 6 && i < uTerms; ++i) sum += sin(dot(p, kDir[i]) * kFreq[i] + uPhase * kSpeed[i] * 6.28318530718);
  float t = sum / float(max(uTerms, 1));
  t = clamp(t * max(uIntensity, 0.0), -1.0, 1.0) * 0.5 + 0.5;
  t = fract(t + uCycle);
  t = 1.0 - abs(2.0 * t - 1.0);
  t = clamp(t + zcDither(gl_FragCoord.xy), 0.0, 1.0);
  vec4 colour = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, t, uMix);
  fragColor = zcTailA(colour, uBrightness, uOpacity);
}
)";

constexpr NativeParam kPlasmaParams[] = {
    {"Complexity", ovrak::ffgl::kParamStandard, 0.5f},
    {"Zoom", ovrak::ffgl::kParamStandard, 0.5f},
    {"Warp", ovrak::ffgl::kParamStandard, 0.f},
    {"Cycle", ovrak::ffgl::kParamStandard, 0.3f},
};

const std::string& plasmaFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kPlasmaFragment, {zorp::gpunoise::noiseGlslSource(), zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kPlasmaConfig{
    .hasPhase = true, .hasColorMix = true, .hasFlash = true, .colorA = {1.f, 0.1f, 0.7f}, .colorB = {0.05f, 0.8f, 1.f}, .colorMix = 0.5f};

class OvrakPlasma final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakPlasma()
      : SinglePassSource(kPlasmaConfig, kPlasmaParams, std::size(kPlasmaParams), plasmaFragmentText(),
                         "Created Ovrak Plasma plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(oscillator_, 0.2);
      advance(cycle_, 0.25 * double(ownClamped(o + 3, 0.f, 1.f)));
      const double kick = 0.5 * double(flashValue);
      const float phaseNow = float(oscillator_.sum() + kick);
      const float cycleNow = float(cycle_.sum() + kick);
      const int terms = std::clamp(int(std::round(4.f * ownClamped(o, 0.f, 1.f))) + 2, 2, 6);
      const float zoom = 6.f * std::exp2(4.f * (ownClamped(o + 1, 0.f, 1.f) - 0.5f));

      zorp::gpunoise::NoiseParams noise;
      noise.period = zoom * 0.5f;
      zorp::gpunoise::setUniforms(p.program(), noise);
      p.set1i("uTerms", terms);
      p.set1f("uZoom", zoom);
      p.set1f("uWarp", zoom * ownClamped(o + 2, 0.f, 1.f) * 0.12f);
      p.set1f("uWarpZ", phaseNow * 0.15f * zoom * 0.5f);
      p.set1f("uPhase", phaseNow);
      p.set1f("uCycle", cycleNow);
    });
  }

 private:
  zorp::nativehead::SourceTime oscillator_;
  zorp::nativehead::SourceTime cycle_;
};

PluginDescriptor gPlasmaDescriptor(createPluginInstance<OvrakPlasma>, "OV13", "Ovrak Plasma", ovrak::ffgl::kTypeSource,
                                   "Demoscene plasma with palette cycling — Ovrak native source",
                                   "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
