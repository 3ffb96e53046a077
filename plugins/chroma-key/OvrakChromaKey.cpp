// Removes a green or blue screen: chroma distance, choke, spill, matte out.
#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr NativeParam kOvrakChromaKeyParams[] = {
    {"Key", 2, 0.f, 0.f, 1.f, "Key", nullptr, 0, " R"},
    {"Key", 3, 1.f, 0.f, 1.f, "Key", nullptr, 0, " G"},
    {"Key", 4, 0.f, 0.f, 1.f, "Key", nullptr, 0, " B"},
    {"Tolerance", 10, 0.2f, 0.f, 1.f, "Key"},
    {"Softness", 10, 0.1f, 0.f, 1.f, "Key"},
    {"Spill", 10, 0.5f, 0.f, 1.f, "Clean"},
    {"Choke", 10, 0.f, -1.f, 1.f, "Clean"},
    {"Luma Weight", 10, 0.25f, 0.f, 1.f, "Clean"},
    {"Keep Alpha", 0, 1.f, 0.f, 1.f, "Output"},
    {"Show Matte", 0, 0.f, 0.f, 1.f, "Output"},
};

constexpr const char* kOvrakChromaKeyFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform vec3 uKey;
uniform float uTolerance;
uniform float uSoftness;
uniform float uSpill;
uniform float uChoke;
uniform float uLumaWeight;
uniform int uKeepAlpha;
uniform int uShowMatte;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = texture(InputTexture, uv * MaxUV);
  float matte = zcChoke(zcKeyChroma(s.rgb, uKey, uTolerance, uSoftness, uLumaWeight), uChoke);
  vec3 c = zcSpill(s.rgb, uKey, uSpill);
  fragColor = zcMatteOut(c, s.a, matte, uKeepAlpha != 0, uShowMatte != 0);
}
)";

const std::string& chromaKeyFragmentText() {
  static const std::string text = zorp::injectChunk(kOvrakChromaKeyFragment, zorp::gpucolor::colorGlslSource());
  return text;
}

class OvrakChromaKey final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakChromaKey() : SinglePassEffect(kOvrakChromaKeyParams, std::size(kOvrakChromaKeyParams), chromaKeyFragmentText(), "Created Ovrak Chroma Key plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [this](zorp::Pass& p) {
      p.set3f("uKey", clamped(0, 0.f, 1.f), clamped(1, 0.f, 1.f), clamped(2, 0.f, 1.f));
      p.set1f("uTolerance", clamped(3, 0.f, 1.f));
      p.set1f("uSoftness", clamped(4, 0.f, 1.f));
      p.set1f("uSpill", clamped(5, 0.f, 1.f));
      p.set1f("uChoke", clamped(6, -1.f, 1.f));
      p.set1f("uLumaWeight", clamped(7, 0.f, 1.f));
      p.set1i("uKeepAlpha", flag(8) ? 1 : 0);
      p.set1i("uShowMatte", flag(9) ? 1 : 0);
    });
  }
};

PluginDescriptor gChromaKeyDescriptor(createPluginInstance<OvrakChromaKey>, "OV31", "Ovrak Chroma Key", ovrak::ffgl::kTypeEffect,
                                 "Green/blue screen key with spill and choke — Ovrak native effect",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
