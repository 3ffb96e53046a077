// A tempo-locked strobe gate: Color A over Color B for the duty share of each
// cycle, square or decaying, over the whole frame, halves, quadrants, random
// blocks or a wipe; a flash lights everything, a frozen gate settles to a glow.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kStrobeFragment = R"(#version 410 core
uniform int uPattern;
uniform float uPhase;
uniform float uCycle;
uniform float uDuty;
uniform float uRamp;
uniform float uFade;
uniform float uGateAmp;
uniform float uDensity;
uniform float uCells;
uniform float uIdle;
// The last uFade of a cycle folds below 0, so the gate is already full when a cycle begins.
float strobeGate(float f) {
  float fw = f >= 1.0 - uFade ? f - 1.0 : f;
  float rise = smoothstep(-uFade, 0.0, fw);
  float fall = 1.0 - smoothstep(uDuty - uFade, uDuty, fw);
  float square = rise * fall;
  float saw = rise * clamp(1.0 - fw / uDuty, 0.0, 1.0);
  return mix(square, saw, clamp(uRamp, 0.0, 1.0));
}
void main() {
  float f = uPattern == 4 ? fract(uPhase - uv.x) : uPhase;
  float g = mix(strobeGate(f), 0.15, clamp(uIdle, 0.0, 1.0));
  float s = 1.0;
  if (uPattern == 1) {
    float side = uv.x >= 0.5 ? 1.0 : 0.0;
    s = 1.0 - abs(side - mod(uCycle, 2.0));
  } else if (uPattern == 2) {
    float q = (uv.x >= 0.5 ? 1.0 : 0.0) + 2.0 * (uv.y >= 0.5 ? 1.0 : 0.0);
    s = abs(q - mod(uCycle, 4.0)) <= 0.5 ? 1.0 : 0.0;
  } else if (uPattern == 3) {
    vec2 grid = vec2(uCells, max(1.0, floor(uCells / max(uAspect, 0.001) + 0.5)));
    vec2 cell = floor(uv * grid);
    float h = fract(sin(dot(vec3(cell, uCycle), vec3(127.1, 311.7, 74.7))) * 43758.5453123);
    s = clamp(uDensity, 0.0, 1.0) >= h ? 1.0 : 0.0;
  }
  float amount = max(g * max(uGateAmp, 0.0) * s, clamp(uFlash, 0.0, 1.0));
  vec4 colour = zcOver(vec4(zcToLinear(uColorA), clamp(amount, 0.0, 1.0) * uAlphaA), vec4(zcToLinear(uColorB), uAlphaB));
  fragColor = zcTailA(vec4(zcToSrgb(colour.rgb), colour.a), uBrightness, uOpacity);
}
)";

constexpr const char* kStrobePatterns[] = {"Full", "Halves", "Quads", "Random Blocks", "Wipe"};

constexpr NativeParam kStrobeParams[] = {
    {"Pattern", ovrak::ffgl::kParamOption, 0.f, 0.f, 4.f, nullptr, kStrobePatterns, 5},
    {"Duty", ovrak::ffgl::kParamStandard, 0.25f},
    {"Ramp", ovrak::ffgl::kParamStandard, 0.f},
    {"Block Size", ovrak::ffgl::kParamStandard, 0.5f},
    {"Fade", ovrak::ffgl::kParamStandard, 0.f},
};

const std::string& strobeFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kStrobeFragment, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kStrobeConfig{
    .hasPhase = true, .hasFlash = true, .colorMix = 0.5f, .decay = 0.15f};

class OvrakStrobe final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakStrobe()
      : SinglePassSource(kStrobeConfig, kStrobeParams, std::size(kStrobeParams), strobeFragmentText(),
                         "Created Ovrak Strobe plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(cycle_, 2.0);
      const double pos = cycle_.sum();
      // A gate that stops moving settles to a glow instead of freezing on black or full light.
      if (std::fabs(pos - previous_) <= 1e-9)
        idle_ += clock.dt;
      else
        idle_ = 0.0;
      previous_ = pos;

      const int pattern = ownOption(o, 4);
      const float duty = ownClamped(o + 1, 0.02f, 1.f);
      const float intensity = std::max(intensityValue(), 0.f);
      const double c = std::isfinite(pos) ? std::floor(pos) : 0.0;
      p.set1i("uPattern", pattern);
      p.set1f("uPhase", float(std::isfinite(pos) ? pos - std::floor(pos) : 0.0));
      p.set1f("uCycle", float(c - 1024.0 * std::floor(c / 1024.0)));
      p.set1f("uDuty", duty);
      p.set1f("uRamp", own(o + 2));
      p.set1f("uFade", duty * ownClamped(o + 4, 0.f, 1.f) * 0.49f + 0.0001f);
      p.set1f("uGateAmp", pattern == 3 ? 1.f : intensity);
      p.set1f("uDensity", intensity);
      p.set1f("uCells", std::round(std::clamp(40.f - 37.f * ownClamped(o + 3, 0.f, 1.f), 3.f, 40.f)));
      p.set1f("uIdle", idle_ > 0.25 ? 1.f : 0.f);
    });
  }

 private:
  zorp::nativehead::SourceTime cycle_;
  double previous_ = 0.0;
  double idle_ = 0.0;
};

PluginDescriptor gStrobeDescriptor(createPluginInstance<OvrakStrobe>, "OV10", "Ovrak Strobe", ovrak::ffgl::kTypeSource,
                                   "Tempo-locked strobe gate — Ovrak native source",
                                   "WARNING: produces flashing light. May trigger seizures in people with photosensitive "
                                   "epilepsy. Ships with Ovrak; not sold or distributed separately.");

}  // namespace
