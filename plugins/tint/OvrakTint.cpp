// A three-colour ramp (shadows, midtones, highlights) read at luma or one channel.
#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kTintSources[] = {"Luma", "Red", "Green", "Blue"};
constexpr NativeParam kTintParams[] = {
    {"Shadows", 2, 0.f, 0.f, 1.f, "Shadows", nullptr, 0, " R"},
    {"Shadows", 3, 0.f, 0.f, 1.f, "Shadows", nullptr, 0, " G"},
    {"Shadows", 4, 0.f, 0.f, 1.f, "Shadows", nullptr, 0, " B"},
    {"Midtones", 2, 0.5f, 0.f, 1.f, "Midtones", nullptr, 0, " R"},
    {"Midtones", 3, 0.5f, 0.f, 1.f, "Midtones", nullptr, 0, " G"},
    {"Midtones", 4, 0.5f, 0.f, 1.f, "Midtones", nullptr, 0, " B"},
    {"Highlights", 2, 1.f, 0.f, 1.f, "Highlights", nullptr, 0, " R"},
    {"Highlights", 3, 1.f, 0.f, 1.f, "Highlights", nullptr, 0, " G"},
    {"Highlights", 4, 1.f, 0.f, 1.f, "Highlights", nullptr, 0, " B"},
    {"Midpoint", 10, 0.5f, 0.f, 1.f, "Ramp"},
    {"Source", 11, 0.f, 0.f, 1.f, "Ramp", kTintSources, 4},
};

constexpr const char* kTintFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform vec3 uShadows;
uniform vec3 uMidtones;
uniform vec3 uHighlights;
uniform float uMidpoint;
uniform int uSource;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = texture(InputTexture, uv * MaxUV);
  float t = zcChannel(s.rgb, s.a, uSource);
  fragColor = vec4(zcRamp3(t, uShadows, uMidtones, uHighlights, uMidpoint), s.a);
}
)";

const std::string& tintFragmentText() {
  static const std::string text = zorp::injectChunk(kTintFragment, zorp::gpucolor::colorGlslSource());
  return text;
}

class OvrakTint final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakTint() : SinglePassEffect(kTintParams, std::size(kTintParams), tintFragmentText(), "Created Ovrak Tint plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [this](zorp::Pass& p) {
      p.set3f("uShadows", number(0), number(1), number(2));
      p.set3f("uMidtones", number(3), number(4), number(5));
      p.set3f("uHighlights", number(6), number(7), number(8));
      p.set1f("uMidpoint", clamped(9, 0.f, 1.f));
      p.set1i("uSource", option(10, 3));
    });
  }
};

PluginDescriptor gTintDescriptor(createPluginInstance<OvrakTint>, "OV28", "Ovrak Tint", ovrak::ffgl::kTypeEffect,
                                 "Luma onto a shadows/midtones/highlights colour ramp — Ovrak native effect",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
