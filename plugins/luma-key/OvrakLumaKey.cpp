// Keys out the dark (or bright) parts by luma, a channel or alpha.
#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kLumaKeySources[] = {"Luma", "Red", "Green", "Blue", "Alpha", "Brightest", "Darkest"};
constexpr NativeParam kOvrakLumaKeyParams[] = {
    {"Source", 11, 0.f, 0.f, 1.f, "Key", kLumaKeySources, 7},
    {"Level", 10, 0.1f, 0.f, 1.f, "Key"},
    {"Softness", 10, 0.1f, 0.f, 1.f, "Key"},
    {"Invert", 0, 0.f, 0.f, 1.f, "Key"},
    {"Keep Alpha", 0, 1.f, 0.f, 1.f, "Output"},
    {"Show Matte", 0, 0.f, 0.f, 1.f, "Output"},
};

constexpr const char* kOvrakLumaKeyFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uSource;
uniform float uLevel;
uniform float uSoftness;
uniform int uInvert;
uniform int uKeepAlpha;
uniform int uShowMatte;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = texture(InputTexture, uv * MaxUV);
  float matte = zcKeyLuma(s.rgb, s.a, uSource, uLevel, uSoftness, uInvert != 0);
  fragColor = zcMatteOut(s.rgb, s.a, matte, uKeepAlpha != 0, uShowMatte != 0);
}
)";

const std::string& lumaKeyFragmentText() {
  static const std::string text = zorp::injectChunk(kOvrakLumaKeyFragment, zorp::gpucolor::colorGlslSource());
  return text;
}

class OvrakLumaKey final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakLumaKey() : SinglePassEffect(kOvrakLumaKeyParams, std::size(kOvrakLumaKeyParams), lumaKeyFragmentText(), "Created Ovrak Luma Key plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [this](zorp::Pass& p) {
      p.set1i("uSource", option(0, 6));
      p.set1f("uLevel", clamped(1, 0.f, 1.f));
      p.set1f("uSoftness", clamped(2, 0.f, 1.f));
      p.set1i("uInvert", flag(3) ? 1 : 0);
      p.set1i("uKeepAlpha", flag(4) ? 1 : 0);
      p.set1i("uShowMatte", flag(5) ? 1 : 0);
    });
  }
};

PluginDescriptor gLumaKeyDescriptor(createPluginInstance<OvrakLumaKey>, "OV30", "Ovrak Luma Key", ovrak::ffgl::kTypeEffect,
                                 "Key out by brightness or one channel — Ovrak native effect",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
