// One colour over the whole frame: the head colours' crossfade, its hue
// drifting with "Speed", and an opaque accent laid over it on each flash.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

constexpr const char* kSolidFragment = R"(#version 410 core
uniform float uDrift;
uniform vec3 uFlashColor;
void main() {
  vec4 base = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, uMix, 0.5);
  float a = uDrift * 6.28318530718;
  const vec3 k = vec3(0.57735026919);
  vec3 c = base.rgb;
  base.rgb = c * cos(a) + cross(k, c) * sin(a) + k * dot(k, c) * (1.0 - cos(a));
  float fl = clamp(uFlash * uIntensity, 0.0, 1.0);
  fragColor = zcTailA(zcOver(vec4(uFlashColor, fl), base), uBrightness, uOpacity);
}
)";

const std::string& solidFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kSolidFragment, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kSolidConfig{
    .hasPhase = true, .hasColorMix = true, .hasFlash = true, .colorA = {1.f, 0.25f, 0.15f}, .colorB = {0.1f, 0.35f, 1.f}};

class OvrakSolid final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakSolid() : SinglePassSource(kSolidConfig, nullptr, 0, solidFragmentText(), "Created Ovrak Solid plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      advance(drift_, 0.00125);
      // The accent is the colour the crossfade shows least, whitened near the middle.
      const float mix = mixValue();
      const std::array<float, 3> from = mix < 0.5f ? colorBValue() : colorAValue();
      const float f = std::clamp(std::fabs(mix - 0.5f) * 8.f, 0.f, 1.f);
      p.set1f("uDrift", float(drift_.fraction()));
      p.set3f("uFlashColor", 1.f - (1.f - from[0]) * f, 1.f - (1.f - from[1]) * f, 1.f - (1.f - from[2]) * f);
    });
  }

 private:
  zorp::nativehead::SourceTime drift_;
};

PluginDescriptor gSolidDescriptor(createPluginInstance<OvrakSolid>, "OV01", "Ovrak Solid", ovrak::ffgl::kTypeSource,
                                  "Solid color wash — Ovrak native source",
                                  "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
