// Darkens, lightens or tints the edges toward a colour, in linear light.
#include <algorithm>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuRemap.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr NativeParam kVignetteParams[] = {
    {"Centre", 5, 0.5f, 0.f, 1.f, "Shape", nullptr, 0, " X"},
    {"Centre", 6, 0.5f, 0.f, 1.f, "Shape", nullptr, 0, " Y"},
    {"Radius", 10, 0.75f, 0.f, 2.f, "Shape"},
    {"Softness", 10, 0.5f, 0.f, 1.f, "Shape"},
    {"Roundness", 10, 0.f, 0.f, 1.f, "Shape"},
    {"Colour", 2, 0.f, 0.f, 1.f, "Colour", nullptr, 0, " R"},
    {"Colour", 3, 0.f, 0.f, 1.f, "Colour", nullptr, 0, " G"},
    {"Colour", 4, 0.f, 0.f, 1.f, "Colour", nullptr, 0, " B"},
    {"Strength", 10, 1.f, 0.f, 1.f, "Colour"},
};

constexpr const char* kVignetteFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uHwWrap;
uniform float uAspect;
uniform vec2 uCentre;
uniform float uXScale;
uniform float uRadius;
uniform float uSoftness;
uniform vec3 uColour;
uniform float uStrength;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = zrSample(InputTexture, uv, MaxUV, 1, uHwWrap);
  vec2 p = zrCanvas(uv, uAspect) - uCentre;
  float d = length(vec2(p.x * uXScale, p.y)) * 1.41421356;
  float e = d - (uRadius + 0.5 * uSoftness);
  float w = fwidth(e);
  float f = (1.0 - zsFill(e, 0.5 * uSoftness / max(w, 0.000001))) * uStrength;
  if (f <= 0.0) {
    fragColor = s;
    return;
  }
  fragColor = vec4(zcToSrgb(mix(zcToLinear(s.rgb), zcToLinear(uColour), f)), s.a);
}
)";

const std::string& vignetteFragmentText() {
  static const std::string text = zorp::injectChunks(kVignetteFragment, zorp::gpuremap::remapGlslSource(),
                                                       zorp::gpusdf::sdfGlslSource(), zorp::gpucolor::colorGlslSource());
  return text;
}

class OvrakVignette final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakVignette() : SinglePassEffect(kVignetteParams, std::size(kVignetteParams), vignetteFragmentText(), "Created Ovrak Vignette plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    const float aspect = AspectRatio();
    const float a = 1.f / std::max(aspect, 0.001f);
    const float t = clamped(4, 0.f, 1.f);
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [&](zorp::Pass& p) {
      p.set2f("uCentre", (number(0) - 0.5f) * aspect, number(1) - 0.5f);
      p.set1f("uXScale", a + t * (1.f - a));
      p.set1f("uRadius", clamped(2, 0.f, 2.f));
      p.set1f("uSoftness", clamped(3, 0.f, 1.f));
      p.set3f("uColour", clamped(5, 0.f, 1.f), clamped(6, 0.f, 1.f), clamped(7, 0.f, 1.f));
      p.set1f("uStrength", clamped(8, 0.f, 1.f));
    });
  }
};

PluginDescriptor gVignetteDescriptor(createPluginInstance<OvrakVignette>, "OV33", "Ovrak Vignette",
                                     ovrak::ffgl::kTypeEffect, "Darken, lighten or tint the edges — Ovrak native effect",
                                     "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
