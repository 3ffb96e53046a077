// Kaleidoscope wedges around a centre, each showing the slice that starts at the picture's centre.
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuRemap.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kKaleidoEdges[] = {"Transparent", "Clamp", "Mirror", "Repeat"};
constexpr NativeParam kKaleidoParams[] = {
    {"Segments", 10, 6.f, 1.f, 32.f, "Wedges"},
    {"Centre", 5, 0.5f, 0.f, 1.f, "Wedges", nullptr, 0, " X"},
    {"Centre", 6, 0.5f, 0.f, 1.f, "Wedges", nullptr, 0, " Y"},
    {"Rotate", 10, 0.f, -180.f, 180.f, "Wedges"},
    {"Source Rotate", 10, 0.f, -180.f, 180.f, "Source"},
    {"Zoom", 10, 0.f, -1.f, 1.f, "Source"},
    {"Mirror", 0, 1.f, 0.f, 1.f, "Wedges"},
    {"Edge", 11, 2.f, 0.f, 1.f, "Edges", kKaleidoEdges, 4},
};

constexpr const char* kKaleidoFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uHwWrap;
uniform float uAspect;
uniform vec2 uCentre;
uniform int uSegments;
uniform float uWedge;
uniform float uRotate;
uniform float uSrcRotate;
uniform float uZoom;
uniform int uMirror;
uniform int uEdge;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec2 q = zrCanvas(uv, uAspect);
  vec2 polar = zrPolar(q - uCentre);
  float a = polar.y + uRotate;
  if (uSegments > 1) {
    a = mod(a, 6.28318530717959);
    float k = floor(a / uWedge);
    a = a - k * uWedge;
    if (uMirror == 1 && mod(k, 2.0) > 0.5) a = uWedge - a;
  }
  vec2 s = zrCartesian(polar.x * uZoom, a + uSrcRotate);
  fragColor = zrSample(InputTexture, zrUv(s, uAspect), MaxUV, uEdge, uHwWrap);
}
)";

const std::string& kaleidoFragmentText() {
  static const std::string text = zorp::injectChunk(kKaleidoFragment, zorp::gpuremap::remapGlslSource());
  return text;
}

class OvrakKaleido final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakKaleido() : SinglePassEffect(kKaleidoParams, std::size(kKaleidoParams), kaleidoFragmentText(), "Created Ovrak Kaleido plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    const int segments = option(0, 32) < 1 ? 1 : option(0, 32);
    const int edge = option(7, 3);
    const float toRadians = 3.1415927f / 180.f;
    const float aspect = AspectRatio();
    return drawSinglePass(pGL, pass_, edge, 0, [&](zorp::Pass& p) {
      p.set2f("uCentre", (number(1) - 0.5f) * aspect, number(2) - 0.5f);
      p.set1i("uSegments", segments);
      p.set1f("uWedge", 6.2831855f / float(segments));
      p.set1f("uRotate", clamped(3, -180.f, 180.f) * toRadians);
      p.set1f("uSrcRotate", clamped(4, -180.f, 180.f) * toRadians);
      p.set1f("uZoom", 1.f / std::pow(8.f, clamped(5, -1.f, 1.f)));
      p.set1i("uMirror", flag(6) ? 1 : 0);
      p.set1i("uEdge", edge);
    });
  }
};

PluginDescriptor gKaleidoDescriptor(createPluginInstance<OvrakKaleido>, "OV35", "Ovrak Kaleido",
                                    ovrak::ffgl::kTypeEffect, "Kaleidoscope wedges — Ovrak native effect",
                                    "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
