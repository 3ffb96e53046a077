// A burst of soft-edged beams from a centre that may sit off-frame, fading
// with distance, with a hot core, per-beam flicker and spin; a flash widens
// the beams and flares the core to white.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kRaysFragment = R"(#version 410 core
uniform float uCount;
uniform float uDuty;
uniform float uSoftness;
uniform vec2 uCenter;
uniform float uFlare;
uniform float uCoreR;
uniform float uTwinkle;
uniform float uSpin;
uniform float uSlot;
uniform float uPixel;
const float kTau = 6.28318530718;
float rayHash(float b, float s) { return fract(sin(b * 127.1 + s * 311.7) * 43758.5453); }
void main() {
  vec2 p = vec2((uv.x - uCenter.x) * uAspect, uv.y - uCenter.y);
  float r = length(p);
  float a = atan(p.y, p.x) / kTau * uCount + uSpin;
  // Analytic angular footprint: a screen-space derivative would blow up across the atan seam.
  float aa = 2.0 * uCount * uPixel / (kTau * max(r, 0.00001));
  float duty = clamp(uDuty + uFlash * 0.25, 0.01, 0.98);
  float tri = abs(fract(a) - 0.5) * 2.0;
  float feather = max(uSoftness, aa);
  float beam = 1.0 - smoothstep(duty - feather, duty + feather, tri);
  beam = mix(beam, duty, smoothstep(0.35, 1.0, aa));
  float bi = mod(floor(a), max(uCount, 1.0));
  beam *= 1.0 - uTwinkle * rayHash(bi, uSlot);
  float falloff = 1.0 / (1.0 + 1.6 * r * r);
  float core = 1.0 / (1.0 + r / max(uCoreR, 0.0001));
  float t = beam * falloff * max(uIntensity, 0.0) + uFlare * core;
  t = clamp(t + zcDither(gl_FragCoord.xy), 0.0, 1.0);
  vec4 c = zcOver(vec4(zcToLinear(uColorA), t * uAlphaA), vec4(zcToLinear(uColorB), uAlphaB));
  c.rgb = zcToSrgb(c.rgb);
  float fl = clamp(uFlash * core, 0.0, 1.0);
  fragColor = zcTailA(zcOver(vec4(1.0, 1.0, 1.0, fl), c), uBrightness, uOpacity);
}
)";

constexpr NativeParam kRaysParams[] = {
    {"Beam Count", ovrak::ffgl::kParamStandard, 0.217f}, {"Beam Width", ovrak::ffgl::kParamStandard, 0.35f},
    {"Softness", ovrak::ffgl::kParamStandard, 0.25f},    {"Center X", ovrak::ffgl::kParamStandard, 0.5f},
    {"Center Y", ovrak::ffgl::kParamStandard, 0.5f},     {"Flare", ovrak::ffgl::kParamStandard, 0.3f},
    {"Twinkle", ovrak::ffgl::kParamStandard, 0.f},
};

const std::string& raysFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kRaysFragment, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kRaysConfig{
    .hasPhase = true, .hasFlash = true, .colorA = {1.f, 0.93f, 0.78f}, .colorB = {0.02f, 0.f, 0.06f}, .colorMix = 0.5f};

class OvrakRays final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakRays()
      : SinglePassSource(kRaysConfig, kRaysParams, std::size(kRaysParams), raysFragmentText(),
                         "Created Ovrak Rays plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(spin_, 0.6);
      slot_ += double(speedRate()) * 8.0 * clock.dt;
      const float softness = own(o + 2);
      const float flare = ownClamped(o + 5, 0.f, 1.f);
      const double slot = std::floor(slot_);
      p.set1f("uCount", 2.f * std::round(23.f * ownClamped(o, 0.f, 1.f)) + 2.f);
      p.set1f("uDuty", 0.9f * ownClamped(o + 1, 0.f, 1.f) + 0.02f);
      p.set1f("uSoftness", 0.8f * softness * softness + 0.002f);
      p.set2f("uCenter", 2.f * own(o + 3) - 0.5f, 2.f * own(o + 4) - 0.5f);
      p.set1f("uFlare", flare);
      p.set1f("uCoreR", 0.35f * flare + 0.015f);
      p.set1f("uTwinkle", ownClamped(o + 6, 0.f, 1.f));
      p.set1f("uSpin", float(spin_.sum()));
      p.set1f("uSlot", float(std::isfinite(slot) ? std::fmod(slot, 64.0) : 0.0));
      p.set1f("uPixel", viewport_.height > 0 ? 1.f / float(viewport_.height) : 0.001f);
    });
  }

 private:
  zorp::nativehead::SourceTime spin_;
  double slot_ = 0.0;
};

PluginDescriptor gRaysDescriptor(createPluginInstance<OvrakRays>, "OV08", "Ovrak Rays", ovrak::ffgl::kTypeSource,
                                 "Radial beams from a center that may sit off-frame — Ovrak native source",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
