// Parallel bars at any angle: count, duty, feather, a noise warp and three
// colourings; they scroll across their direction and widen on a flash.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuNoise.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kStripesFragment = R"(#version 410 core
uniform float uAngle;
uniform float uCount;
uniform float uDuty;
uniform float uSoftness;
uniform float uWarp;
uniform int uAlternate;
uniform float uScroll;
void main() {
  vec2 p = vec2((uv.x - 0.5) * uAspect, uv.y - 0.5);
  vec2 dir = vec2(cos(uAngle), sin(uAngle));
  float extent = abs(dir.x) * uAspect + abs(dir.y);
  float x = (dot(p, dir) / max(extent, 0.0001) + 0.5) * uCount + uScroll;
  if (uWarp > 0.0) x += uWarp * (zorpNoise(vec3(p.x, p.y, uScroll * 0.1)) - 0.5);
  float aa = 2.0 * fwidth(x);
  float d = abs(fract(x) - 0.5) * 2.0;
  float w = max(uSoftness, max(aa, 0.00001));
  float e = uDuty * (1.0 + 2.0 * w) - w;
  float cover = 1.0 - smoothstep(e - w, e + w, d);
  float alpha = uOpacity;
  vec3 colour;
  if (uAlternate == 1) {
    float w2 = max(aa * 0.5, 0.00001);
    float d2 = abs(fract((x + 0.5) * 0.5) - 0.5) * 2.0;
    float parity = smoothstep(0.5 - w2, 0.5 + w2, d2);
    vec4 c = zcMixA(vec4(uColorA, uAlphaA), vec4(uColorB, uAlphaB), parity);
    colour = c.rgb;
    alpha *= cover * c.a;
  } else if (uAlternate == 2) {
    colour = uColorA;
    alpha *= cover * uAlphaA;
  } else {
    vec4 c = zcPaletteA(uColorB, uAlphaB, uColorA, uAlphaA, cover, 0.5);
    colour = c.rgb;
    alpha *= c.a;
  }
  fragColor = zcTail(colour, uBrightness, alpha);
}
)";

constexpr const char* kStripesAlternates[] = {"A on B", "Alternating", "A on Clear"};

constexpr NativeParam kStripesParams[] = {
    {"Angle", ovrak::ffgl::kParamStandard, 0.f},
    {"Count", ovrak::ffgl::kParamStandard, 0.5f},
    {"Duty", ovrak::ffgl::kParamStandard, 0.5f},
    {"Softness", ovrak::ffgl::kParamStandard, 0.f},
    {"Warp", ovrak::ffgl::kParamStandard, 0.f},
    {"Warp Scale", ovrak::ffgl::kParamStandard, 0.5f},
    {"Alternate", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kStripesAlternates, 3},
};

const std::string& stripesFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kStripesFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpunoise::noiseGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kStripesConfig{.hasPhase = true, .hasFlash = true};

class OvrakStripes final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakStripes()
      : SinglePassSource(kStripesConfig, kStripesParams, std::size(kStripesParams), stripesFragmentText(),
                         "Created Ovrak Stripes plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(scroll_, 0.5);
      zorp::gpunoise::NoiseParams noise;
      noise.period = 0.08f * std::exp2(5.f * ownClamped(o + 5, 0.f, 1.f));
      zorp::gpunoise::setUniforms(p.program(), noise);
      const float count = std::exp2(6.f * ownClamped(o + 1, 0.f, 1.f));
      p.set1f("uAngle", -3.1415927f * own(o));
      p.set1f("uCount", count);
      p.set1f("uDuty", std::min(ownClamped(o + 2, 0.f, 1.f) + 0.5f * intensityValue() * flashValue, 1.f));
      p.set1f("uSoftness", 0.5f * ownClamped(o + 3, 0.f, 1.f));
      p.set1f("uWarp", std::min(2.f * ownClamped(o + 4, 0.f, 1.f), count * noise.period / 3.f));
      p.set1i("uAlternate", ownOption(o + 6, 2));
      p.set1f("uScroll", float(scroll_.sum()));
    });
  }

 private:
  zorp::nativehead::SourceTime scroll_;
};

PluginDescriptor gStripesDescriptor(createPluginInstance<OvrakStripes>, "OV03", "Ovrak Stripes",
                                    ovrak::ffgl::kTypeSource,
                                    "Bars at any angle: count, duty, softness, warp — Ovrak native source",
                                    "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
