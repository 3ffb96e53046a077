// Grading: white balance, brightness, contrast, gamma, saturation and hue, in that order.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kColorFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform float uBrightness;
uniform float uContrast;
uniform float uGamma;
uniform float uSaturation;
uniform float uHue;
uniform float uTemperature;
uniform float uTint;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = texture(InputTexture, uv * MaxUV);
  vec3 c = zcTemperature(s.rgb, uTemperature, uTint);
  c = zcBrightness(c, uBrightness);
  c = zcContrast(c, uContrast);
  c = zcGamma(c, uGamma);
  c = zcSaturate(c, uSaturation);
  c = zcHueRotate(c, uHue);
  fragColor = vec4(clamp(c, 0.0, 1.0), s.a);
}
)";

constexpr NativeParam kColorParams[] = {
    {"Brightness", 10, 0.f, -1.f, 1.f, "Exposure"},  {"Contrast", 10, 0.f, -1.f, 1.f, "Exposure"},
    {"Gamma", 10, 0.f, -1.f, 1.f, "Exposure"},       {"Saturation", 10, 0.f, -1.f, 1.f, "Colour"},
    {"Hue", 10, 0.f, -180.f, 180.f, "Colour"},       {"Temperature", 10, 0.f, -1.f, 1.f, "Balance"},
    {"Tint", 10, 0.f, -1.f, 1.f, "Balance"},
};

const std::string& colorFragmentText() {
  static const std::string text = zorp::injectChunk(kColorFragment, zorp::gpucolor::colorGlslSource());
  return text;
}

class OvrakColor final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakColor() : SinglePassEffect(kColorParams, std::size(kColorParams), colorFragmentText(), "Created Ovrak Color plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [this](zorp::Pass& p) {
      p.set1f("uBrightness", clamped(0, -1.f, 1.f));
      p.set1f("uContrast", clamped(1, -1.f, 1.f));
      p.set1f("uGamma", std::pow(4.f, clamped(2, -1.f, 1.f)));
      p.set1f("uSaturation", clamped(3, -1.f, 1.f));
      p.set1f("uHue", clamped(4, -180.f, 180.f));
      p.set1f("uTemperature", clamped(5, -1.f, 1.f));
      p.set1f("uTint", clamped(6, -1.f, 1.f));
    });
  }
};

PluginDescriptor gColorDescriptor(createPluginInstance<OvrakColor>, "OV26", "Ovrak Color", ovrak::ffgl::kTypeEffect,
                                  "Brightness/contrast/gamma/saturation/hue/white balance — Ovrak native effect",
                                  "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
