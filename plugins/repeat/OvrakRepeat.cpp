// Tiles the whole picture in a grid with brick shifts, alternate flips and gaps.
#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuRemap.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kRepeatAlternate[] = {"None", "Columns", "Rows", "Both"};
constexpr NativeParam kRepeatParams[] = {
    {"Columns", 10, 1.f, 1.f, 16.f, "Grid"},
    {"Rows", 10, 1.f, 1.f, 16.f, "Grid"},
    {"Shift X", 10, 0.f, -1.f, 1.f, "Grid"},
    {"Shift Y", 10, 0.f, -1.f, 1.f, "Grid"},
    {"Alternate", 11, 0.f, 0.f, 1.f, "Copies", kRepeatAlternate, 4},
    {"Gap", 10, 0.f, 0.f, 0.5f, "Copies"},
    {"Origin", 5, 0.5f, 0.f, 1.f, "Grid", nullptr, 0, " X"},
    {"Origin", 6, 0.5f, 0.f, 1.f, "Grid", nullptr, 0, " Y"},
};

constexpr const char* kRepeatFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uHwWrap;
uniform vec2 uCount;
uniform vec2 uOrigin;
uniform vec2 uShift;
uniform int uAlternate;
uniform float uGap;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec2 g = (uv - (uOrigin - 0.5)) * uCount;
  vec2 i = floor(g);
  g = g + uShift * vec2(i.y, i.x);
  vec2 aa = max(fwidth(g), vec2(0.000001));
  vec4 cell = zrCell(g, vec2(1.0));
  vec2 l = cell.zw;
  if ((uAlternate & 1) != 0 && mod(cell.x, 2.0) > 0.5) l.x = 1.0 - l.x;
  if ((uAlternate & 2) != 0 && mod(cell.y, 2.0) > 0.5) l.y = 1.0 - l.y;
  float m = 1.0;
  if (uGap > 0.0) {
    float h = 0.5 * uGap;
    m = zrBand(l.x, h, 1.0 - h, aa.x) * zrBand(l.y, h, 1.0 - h, aa.y);
    l = (l - h) / (1.0 - uGap);
  }
  vec4 c = zrSample(InputTexture, l, MaxUV, 1, uHwWrap);
  fragColor = vec4(c.rgb, c.a * m);
}
)";

const std::string& repeatFragmentText() {
  static const std::string text = zorp::injectChunk(kRepeatFragment, zorp::gpuremap::remapGlslSource());
  return text;
}

class OvrakRepeat final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakRepeat() : SinglePassEffect(kRepeatParams, std::size(kRepeatParams), repeatFragmentText(), "Created Ovrak Repeat plugin (native effect)") {}
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [&](zorp::Pass& p) {
      p.set2f("uCount", float(int(clamped(0, 1.f, 16.f) + 0.5f)), float(int(clamped(1, 1.f, 16.f) + 0.5f)));
      p.set2f("uOrigin", number(6), number(7));
      p.set2f("uShift", clamped(2, -1.f, 1.f), clamped(3, -1.f, 1.f));
      p.set1i("uAlternate", option(4, 3));
      p.set1f("uGap", clamped(5, 0.f, 0.5f));
    });
  }
};

PluginDescriptor gRepeatDescriptor(createPluginInstance<OvrakRepeat>, "OV36", "Ovrak Repeat", ovrak::ffgl::kTypeEffect,
                                   "Tile the picture in a grid — Ovrak native effect",
                                   "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
