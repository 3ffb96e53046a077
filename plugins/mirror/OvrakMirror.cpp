// Reflects one side onto the other about one or two lines (fold), or blends
// the reflections over the picture (overlay).
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuRemap.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kMirrorModes[] = {"Horizontal", "Vertical", "Quad"};
constexpr const char* kMirrorKeepH[] = {"Left", "Right"};
constexpr const char* kMirrorKeepV[] = {"Bottom", "Top"};
constexpr const char* kMirrorEdges[] = {"Transparent", "Clamp", "Mirror", "Repeat"};
constexpr const char* kMirrorStyles[] = {"Fold", "Overlay"};
constexpr const char* kMirrorBlends[] = {"Over", "Add", "Screen", "Lighten"};
constexpr NativeParam kMirrorParams[] = {
    {"Mode", 11, 0.f, 0.f, 1.f, "Mirror", kMirrorModes, 3},
    {"Keep H", 11, 0.f, 0.f, 1.f, "Mirror", kMirrorKeepH, 2},
    {"Keep V", 11, 0.f, 0.f, 1.f, "Mirror", kMirrorKeepV, 2},
    {"Axis", 5, 0.5f, 0.f, 1.f, "Axis", nullptr, 0, " X"},
    {"Axis", 6, 0.5f, 0.f, 1.f, "Axis", nullptr, 0, " Y"},
    {"Angle", 10, 0.f, -180.f, 180.f, "Axis"},
    {"Edge", 11, 1.f, 0.f, 1.f, "Edges", kMirrorEdges, 4},
    {"Style", 11, 0.f, 0.f, 1.f, "Mirror", kMirrorStyles, 2},
    {"Blend", 11, 0.f, 0.f, 1.f, "Overlay", kMirrorBlends, 4},
    {"Opacity", 10, 1.f, 0.f, 1.f, "Overlay"},
};

constexpr const char* kMirrorFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uHwWrap;
uniform float uAspect;
uniform vec2 uAxis;
uniform vec2 uAngle;
uniform vec2 uKeep;
uniform int uEdge;
uniform int uStyle;
uniform int uBlend;
uniform float uOpacity;
in vec2 uv;
out vec4 fragColor;
vec2 keepSide(vec2 q, float angle, float keep) {
  vec2 n = vec2(-sin(angle), cos(angle));
  return dot(q - uAxis, n) * keep < 0.0 ? zrReflect(q, uAxis, angle) : q;
}
vec4 tap(vec2 q) { return zrSample(InputTexture, zrUv(q, uAspect), MaxUV, uEdge, uHwWrap); }
vec4 layered(vec4 ground, vec2 q) {
  vec4 c = tap(q);
  c.a *= uOpacity;
  return zcBlend(ground, c, uBlend);
}
void main() {
  vec2 q = zrCanvas(uv, uAspect);
  if (uStyle == 0) {
    if (uKeep.x != 0.0) q = keepSide(q, uAngle.x, uKeep.x);
    if (uKeep.y != 0.0) q = keepSide(q, uAngle.y, uKeep.y);
    fragColor = tap(q);
    return;
  }
  vec4 c = tap(q);
  if (uKeep.x != 0.0) c = layered(c, zrReflect(q, uAxis, uAngle.x));
  if (uKeep.y != 0.0) {
    vec2 r = zrReflect(q, uAxis, uAngle.y);
    c = layered(c, r);
    if (uKeep.x != 0.0) c = layered(c, zrReflect(r, uAxis, uAngle.x));
  }
  fragColor = c;
}
)";

const std::string& mirrorFragmentText() {
  static const std::string text = zorp::injectChunks(kMirrorFragment, zorp::gpucolor::colorGlslSource(), zorp::gpuremap::remapGlslSource());
  return text;
}

class OvrakMirror final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakMirror() : SinglePassEffect(kMirrorParams, std::size(kMirrorParams), mirrorFragmentText(), "Created Ovrak Mirror plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    const int mode = option(0, 2);
    const int edge = option(6, 3);
    const float o = -clamped(5, -180.f, 180.f) * 3.1415927f / 180.f;
    const float keepX = option(1, 1) == 0 ? 1.f : -1.f;
    const float keepY = option(2, 1) == 0 ? -1.f : 1.f;
    float angle1 = o + 1.57079637f, angle2 = o, keep1 = keepX, keep2 = keepY;
    if (mode == 0) keep2 = 0.f;
    if (mode == 1) {
      angle1 = o;
      keep1 = keepY;
      keep2 = 0.f;
    }
    const float aspect = AspectRatio();
    return drawSinglePass(pGL, pass_, edge, 0, [&](zorp::Pass& p) {
      p.set2f("uAxis", (number(3) - 0.5f) * aspect, number(4) - 0.5f);
      p.set2f("uAngle", angle1, angle2);
      p.set2f("uKeep", keep1, keep2);
      p.set1i("uEdge", edge);
      p.set1i("uStyle", option(7, 1));
      p.set1i("uBlend", option(8, 3));
      p.set1f("uOpacity", clamped(9, 0.f, 1.f));
    });
  }
};

PluginDescriptor gMirrorDescriptor(createPluginInstance<OvrakMirror>, "OV34", "Ovrak Mirror", ovrak::ffgl::kTypeEffect,
                                   "Mirror one side onto the other — Ovrak native effect",
                                   "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
