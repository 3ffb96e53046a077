// A soft two-colour cut on luma, a channel or alpha.
#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kThresholdSources[] = {"Luma", "Red", "Green", "Blue", "Alpha"};
constexpr NativeParam kOvrakThresholdParams[] = {
    {"Level", 10, 0.5f, 0.f, 1.f, "Cut"},
    {"Softness", 10, 0.f, 0.f, 1.f, "Cut"},
    {"Source", 11, 0.f, 0.f, 1.f, "Cut", kThresholdSources, 5},
    {"Invert", 0, 0.f, 0.f, 1.f, "Cut"},
    {"Below", 2, 0.f, 0.f, 1.f, "Below", nullptr, 0, " R"},
    {"Below", 3, 0.f, 0.f, 1.f, "Below", nullptr, 0, " G"},
    {"Below", 4, 0.f, 0.f, 1.f, "Below", nullptr, 0, " B"},
    {"Below Alpha", 203, 1.f, 0.f, 1.f, "Below"},
    {"Above", 2, 1.f, 0.f, 1.f, "Above", nullptr, 0, " R"},
    {"Above", 3, 1.f, 0.f, 1.f, "Above", nullptr, 0, " G"},
    {"Above", 4, 1.f, 0.f, 1.f, "Above", nullptr, 0, " B"},
    {"Above Alpha", 203, 1.f, 0.f, 1.f, "Above"},
};

constexpr const char* kOvrakThresholdFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform float uLevel;
uniform float uSoftness;
uniform int uSource;
uniform int uInvert;
uniform vec4 uBelow;
uniform vec4 uAbove;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = texture(InputTexture, uv * MaxUV);
  float k = zcSoftStep(zcChannel(s.rgb, s.a, uSource), uLevel, uSoftness);
  if (uInvert != 0) k = 1.0 - k;
  vec4 c = mix(uBelow, uAbove, k);
  fragColor = vec4(c.rgb, c.a * s.a);
}
)";

const std::string& thresholdFragmentText() {
  static const std::string text = zorp::injectChunk(kOvrakThresholdFragment, zorp::gpucolor::colorGlslSource());
  return text;
}

class OvrakThreshold final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakThreshold() : SinglePassEffect(kOvrakThresholdParams, std::size(kOvrakThresholdParams), thresholdFragmentText(), "Created Ovrak Threshold plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [this](zorp::Pass& p) {
      p.set1f("uLevel", clamped(0, 0.f, 1.f));
      p.set1f("uSoftness", clamped(1, 0.f, 1.f));
      p.set1i("uSource", option(2, 4));
      p.set1i("uInvert", flag(3) ? 1 : 0);
      p.set4f("uBelow", number(4), number(5), number(6), clamped(7, 0.f, 1.f));
      p.set4f("uAbove", number(8), number(9), number(10), clamped(11, 0.f, 1.f));
    });
  }
};

PluginDescriptor gThresholdDescriptor(createPluginInstance<OvrakThreshold>, "OV29", "Ovrak Threshold", ovrak::ffgl::kTypeEffect,
                                 "A soft two-colour cut on luma or a channel; also a matte maker — Ovrak native effect",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
