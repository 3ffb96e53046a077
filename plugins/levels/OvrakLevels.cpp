// Levels: per-channel input points and gamma, then one master set with output points.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kLevelsFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform vec3 uChInBlack;
uniform vec3 uChInWhite;
uniform vec3 uChGamma;
uniform float uInBlack;
uniform float uInWhite;
uniform float uGamma;
uniform float uOutBlack;
uniform float uOutWhite;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = texture(InputTexture, uv * MaxUV);
  vec3 c = zcLevels(s.rgb, uChInBlack, uChInWhite, uChGamma, vec3(0.0), vec3(1.0));
  c = zcLevels(c, uInBlack, uInWhite, uGamma, uOutBlack, uOutWhite);
  fragColor = vec4(c, s.a);
}
)";

constexpr NativeParam kLevelsParams[] = {
    {"Input Black", 10, 0.f, 0.f, 1.f, "Master"},    {"Input White", 10, 1.f, 0.f, 1.f, "Master"},
    {"Gamma", 10, 0.f, -1.f, 1.f, "Master"},         {"Output Black", 10, 0.f, 0.f, 1.f, "Master"},
    {"Output White", 10, 1.f, 0.f, 1.f, "Master"},   {"Red Input Black", 10, 0.f, 0.f, 1.f, "Red"},
    {"Red Input White", 10, 1.f, 0.f, 1.f, "Red"},   {"Red Gamma", 10, 0.f, -1.f, 1.f, "Red"},
    {"Green Input Black", 10, 0.f, 0.f, 1.f, "Green"}, {"Green Input White", 10, 1.f, 0.f, 1.f, "Green"},
    {"Green Gamma", 10, 0.f, -1.f, 1.f, "Green"},    {"Blue Input Black", 10, 0.f, 0.f, 1.f, "Blue"},
    {"Blue Input White", 10, 1.f, 0.f, 1.f, "Blue"}, {"Blue Gamma", 10, 0.f, -1.f, 1.f, "Blue"},
};

const std::string& levelsFragmentText() {
  static const std::string text = zorp::injectChunk(kLevelsFragment, zorp::gpucolor::colorGlslSource());
  return text;
}

class OvrakLevels final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakLevels() : SinglePassEffect(kLevelsParams, std::size(kLevelsParams), levelsFragmentText(), "Created Ovrak Levels plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [this](zorp::Pass& p) {
      p.set3f("uChInBlack", clamped(5, 0, 1), clamped(8, 0, 1), clamped(11, 0, 1));
      p.set3f("uChInWhite", clamped(6, 0, 1), clamped(9, 0, 1), clamped(12, 0, 1));
      p.set3f("uChGamma", std::pow(10.f, clamped(7, -1, 1)), std::pow(10.f, clamped(10, -1, 1)), std::pow(10.f, clamped(13, -1, 1)));
      p.set1f("uInBlack", clamped(0, 0, 1));
      p.set1f("uInWhite", clamped(1, 0, 1));
      p.set1f("uGamma", std::pow(10.f, clamped(2, -1, 1)));
      p.set1f("uOutBlack", clamped(3, 0, 1));
      p.set1f("uOutWhite", clamped(4, 0, 1));
    });
  }
};

PluginDescriptor gLevelsDescriptor(createPluginInstance<OvrakLevels>, "OV27", "Ovrak Levels", ovrak::ffgl::kTypeEffect,
                                   "Input/output black and white points and gamma, per channel and master — Ovrak native effect",
                                   "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
