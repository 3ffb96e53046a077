// Places the picture on the canvas: move, rotate, scale, skew about an anchor,
// fit by a source aspect, flip, crop, and what lies outside it.
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuRemap.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kTransformFits[] = {"Fit", "Fill", "Stretch"};
constexpr const char* kTransformAspects[] = {"Canvas", "1:1", "4:3", "16:9", "9:16", "21:9"};
constexpr const char* kTransformEdges[] = {"Transparent", "Clamp", "Mirror", "Repeat"};
constexpr const char* kTransformFilters[] = {"Linear", "Nearest"};
constexpr const char* kTransformBackgrounds[] = {"Transparent", "Color"};
constexpr float kTransformAspectValues[] = {0.f, 1.f, 1.33333337f, 1.77777779f, 0.5625f, 2.33333325f};

constexpr NativeParam kTransformParams[] = {
    {"Translate X", 10, 0.f, -1.f, 1.f, "Position"},
    {"Translate Y", 10, 0.f, -1.f, 1.f, "Position"},
    {"Anchor", 5, 0.5f, 0.f, 1.f, "Position", nullptr, 0, " X"},
    {"Anchor", 6, 0.5f, 0.f, 1.f, "Position", nullptr, 0, " Y"},
    {"Rotate", 10, 0.f, -360.f, 360.f, "Rotation"},
    {"Scale", 10, 0.f, -1.f, 1.f, "Scale"},
    {"Aspect", 10, 0.f, -1.f, 1.f, "Scale"},
    {"Skew X", 10, 0.f, -45.f, 45.f, "Scale"},
    {"Skew Y", 10, 0.f, -45.f, 45.f, "Scale"},
    {"Fit", 11, 2.f, 0.f, 1.f, "Fit", kTransformFits, 3},
    {"Source Aspect", 11, 0.f, 0.f, 1.f, "Fit", kTransformAspects, 6},
    {"Flip H", 0, 0.f, 0.f, 1.f, "Flip"},
    {"Flip V", 0, 0.f, 0.f, 1.f, "Flip"},
    {"Crop Left", 10, 0.f, 0.f, 1.f, "Crop"},
    {"Crop Right", 10, 0.f, 0.f, 1.f, "Crop"},
    {"Crop Top", 10, 0.f, 0.f, 1.f, "Crop"},
    {"Crop Bottom", 10, 0.f, 0.f, 1.f, "Crop"},
    {"Edge", 11, 0.f, 0.f, 1.f, "Edges", kTransformEdges, 4},
    {"Feather", 10, 0.f, 0.f, 1.f, "Edges"},
    {"Filter", 11, 0.f, 0.f, 1.f, "Edges", kTransformFilters, 2},
    {"Background", 11, 0.f, 0.f, 1.f, "Background", kTransformBackgrounds, 2},
    {"Background", 2, 0.f, 0.f, 1.f, "Background", nullptr, 0, " R"},
    {"Background", 3, 0.f, 0.f, 1.f, "Background", nullptr, 0, " G"},
    {"Background", 4, 0.f, 0.f, 1.f, "Background", nullptr, 0, " B"},
    {"Opacity", 203, 1.f, 0.f, 1.f, "Background"},
};

constexpr const char* kTransformFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uHwWrap;
uniform float uAspect;
uniform mat2 uInv;
uniform vec2 uAnchor;
uniform vec2 uTranslate;
uniform vec2 uPicHalf;
uniform vec2 uFlip;
uniform vec4 uCrop;
uniform int uEdge;
uniform float uFeather;
uniform int uBgMode;
uniform vec3 uBg;
uniform float uOpacity;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec2 q = zrCanvas(uv, uAspect);
  q = uInv * (q - uTranslate - uAnchor) + uAnchor;
  vec2 s = q / (2.0 * uPicHalf) + 0.5;
  s = (s - 0.5) * uFlip + 0.5;
  vec2 aa = max(fwidth(s), vec2(0.000001));
  vec2 w = zrWrap(s, uEdge);
  vec4 c = zrSample(InputTexture, s, MaxUV, max(uEdge, 1), uHwWrap);
  float m = 1.0;
  if (uEdge == 0) {
    float l = uCrop.x;
    float r = 1.0 - uCrop.y;
    float b = uCrop.z;
    float t = 1.0 - uCrop.w;
    m = zrBand(s.x, l, r, aa.x) * zrBand(s.y, b, t, aa.y);
    if (uFeather > 0.0) {
      vec2 size = 2.0 * uPicHalf;
      float dx = min(s.x - l, r - s.x) * size.x;
      float dy = min(s.y - b, t - s.y) * size.y;
      float f = uFeather * 0.5 * max(min((r - l) * size.x, (t - b) * size.y), 0.0);
      if (f > 0.0) m *= smoothstep(0.0, f, dx) * smoothstep(0.0, f, dy);
    }
  } else {
    if (uCrop.x > 0.0) m *= clamp((w.x - uCrop.x) / aa.x + 0.5, 0.0, 1.0);
    if (uCrop.y > 0.0) m *= clamp((1.0 - uCrop.y - w.x) / aa.x + 0.5, 0.0, 1.0);
    if (uCrop.z > 0.0) m *= clamp((w.y - uCrop.z) / aa.y + 0.5, 0.0, 1.0);
    if (uCrop.w > 0.0) m *= clamp((1.0 - uCrop.w - w.y) / aa.y + 0.5, 0.0, 1.0);
  }
  float a = clamp(c.a * m * uOpacity, 0.0, 1.0);
  fragColor = uBgMode == 1 ? vec4(mix(uBg, c.rgb, a), 1.0) : vec4(c.rgb, a);
}
)";

const std::string& transformFragmentText() {
  static const std::string text = zorp::injectChunk(kTransformFragment, zorp::gpuremap::remapGlslSource());
  return text;
}

class OvrakTransform final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakTransform() : SinglePassEffect(kTransformParams, std::size(kTransformParams), transformFragmentText(), "Created Ovrak Transform plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    const float aspect = AspectRatio();
    const int fit = option(9, 2);
    const int k = option(10, 5);
    const float h = k == 0 ? aspect : kTransformAspectValues[k];
    float hx = aspect / 2.f, hy = 0.5f;
    if (fit == 0) {
      if (h > aspect) hy = (aspect / 2.f) / h;
      else hx = h / 2.f;
    } else if (fit == 1) {
      if (h > aspect) hx = h / 2.f;
      else hy = (aspect / 2.f) / h;
    }
    const float s = std::pow(20.f, clamped(5, -1.f, 1.f));
    const float r = std::pow(2.f, clamped(6, -1.f, 1.f));
    const float sx = s * r, sy = s / r;
    const float toRadians = 3.1415927f / 180.f;
    const float tx = std::tan(clamped(7, -45.f, 45.f) * toRadians);
    const float ty = std::tan(clamped(8, -45.f, 45.f) * toRadians);
    // Rotation is not clamped; a non-finite one reads as no turn.
    const float rot = std::isfinite(value(4)) ? value(4) * toRadians : 0.f;
    const float c = std::cos(rot), n = std::sin(rot);
    const float m00 = sx * (c + n * ty), m01 = sy * (c * tx + n);
    const float m10 = sx * (c * ty - n), m11 = sy * (c - n * tx);
    float det = m00 * m11 - m01 * m10;
    if (!(std::fabs(det) >= 0.000001f)) det = det < 0.f ? -0.000001f : 0.000001f;
    // Column-major: first column (inv00, inv10), second (inv01, inv11).
    const float inv[4] = {m11 / det, -m10 / det, -m01 / det, m00 / det};
    const int edge = option(17, 3);
    const int filter = option(19, 1);
    return drawSinglePass(pGL, pass_, edge, filter, [&](zorp::Pass& p) {
      glUniformMatrix2fv(p.uniformLocation("uInv"), 1, GL_FALSE, inv);
      p.set2f("uAnchor", (number(2) - 0.5f) * aspect, number(3) - 0.5f);
      p.set2f("uTranslate", clamped(0, -1.f, 1.f) * aspect, clamped(1, -1.f, 1.f));
      p.set2f("uPicHalf", hx, hy);
      p.set2f("uFlip", flag(11) ? -1.f : 1.f, flag(12) ? -1.f : 1.f);
      p.set4f("uCrop", clamped(13, 0.f, 1.f), clamped(14, 0.f, 1.f), clamped(16, 0.f, 1.f), clamped(15, 0.f, 1.f));
      p.set1i("uEdge", edge);
      p.set1f("uFeather", clamped(18, 0.f, 1.f));
      p.set1i("uBgMode", option(20, 1));
      p.set3f("uBg", number(21), number(22), number(23));
      p.set1f("uOpacity", clamped(24, 0.f, 1.f));
    });
  }
};

PluginDescriptor gTransformDescriptor(createPluginInstance<OvrakTransform>, "OV25", "Ovrak Transform",
                                      ovrak::ffgl::kTypeEffect, "Position/rotate/scale/skew/fit/crop — Ovrak native effect",
                                      "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
