// Cuts the picture with a feathered rectangle, ellipse or linear wipe.
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuRemap.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kMaskShapes[] = {"Rectangle", "Ellipse", "Linear"};
constexpr NativeParam kMaskParams[] = {
    {"Shape", 11, 0.f, 0.f, 1.f, "Shape", kMaskShapes, 3},
    {"Centre", 5, 0.5f, 0.f, 1.f, "Shape", nullptr, 0, " X"},
    {"Centre", 6, 0.5f, 0.f, 1.f, "Shape", nullptr, 0, " Y"},
    {"Width", 10, 1.f, 0.f, 2.f, "Shape"},
    {"Height", 10, 1.f, 0.f, 2.f, "Shape"},
    {"Rotate", 10, 0.f, -180.f, 180.f, "Shape"},
    {"Roundness", 10, 0.f, 0.f, 1.f, "Shape"},
    {"Feather", 10, 0.f, 0.f, 1.f, "Edge"},
    {"Invert", 0, 0.f, 0.f, 1.f, "Edge"},
    {"Outside", 10, 0.f, 0.f, 1.f, "Edge"},
};

constexpr const char* kMaskFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uHwWrap;
uniform float uAspect;
uniform int uShape;
uniform vec2 uCentre;
uniform vec2 uHalf;
uniform vec2 uRot;
uniform float uRadius;
uniform float uFeather;
uniform int uInvert;
uniform float uOutside;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = zrSample(InputTexture, uv, MaxUV, 1, uHwWrap);
  vec2 p = zrCanvas(uv, uAspect) - uCentre;
  vec2 q = vec2(uRot.x * p.x - uRot.y * p.y, uRot.y * p.x + uRot.x * p.y);
  float d;
  if (uShape == 2) {
    d = q.x;
  } else if (uShape == 1) {
    float k0 = length(q / uHalf);
    float k1 = length(q / (uHalf * uHalf));
    d = k0 * (k0 - 1.0) / max(k1, 0.000001);
  } else {
    d = zsdBox(q, uHalf - vec2(uRadius)) - uRadius;
  }
  float w = fwidth(d);
  float coverage = zsFill(d - 0.02 * w, 0.5 * uFeather / max(w, 0.000001));
  if (uInvert != 0) coverage = 1.0 - coverage;
  fragColor = vec4(s.rgb, s.a * mix(uOutside, 1.0, coverage));
}
)";

const std::string& maskFragmentText() {
  static const std::string text = zorp::injectChunks(kMaskFragment, zorp::gpuremap::remapGlslSource(), zorp::gpusdf::sdfGlslSource());
  return text;
}

class OvrakMask final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakMask() : SinglePassEffect(kMaskParams, std::size(kMaskParams), maskFragmentText(), "Created Ovrak Mask plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    const float aspect = AspectRatio();
    const float hx = std::max(0.00001f, aspect * clamped(3, 0.f, 2.f) * 0.5f);
    const float hy = std::max(0.00001f, clamped(4, 0.f, 2.f) * 0.5f);
    const float radius = std::min(hx, hy) * clamped(6, 0.f, 1.f);
    const float theta = clamped(5, -180.f, 180.f) * 3.1415927f / 180.f;
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [&](zorp::Pass& p) {
      p.set1i("uShape", option(0, 2));
      p.set2f("uCentre", (number(1) - 0.5f) * aspect, number(2) - 0.5f);
      p.set2f("uHalf", hx, hy);
      p.set2f("uRot", std::cos(theta), std::sin(theta));
      p.set1f("uRadius", radius);
      p.set1f("uFeather", clamped(7, 0.f, 1.f));
      p.set1i("uInvert", flag(8) ? 1 : 0);
      p.set1f("uOutside", clamped(9, 0.f, 1.f));
    });
  }
};

PluginDescriptor gMaskDescriptor(createPluginInstance<OvrakMask>, "OV32", "Ovrak Mask", ovrak::ffgl::kTypeEffect,
                                 "Rectangle/ellipse/linear wipe cut with feather — Ovrak native effect",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
