// A line lattice over a drawn ground: plain lines, graph paper or a
// perspective floor, anti-aliased from the lattice's own pixel footprint and
// faded before the lines crowd; a flash surges the width and glow.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kGridFragment = R"(#version 410 core
uniform int uStyle;
uniform vec2 uResolution;
uniform float uCellPx;
uniform float uLineWidth;
uniform float uGlowPx;
uniform vec2 uScroll;
uniform float uHorizon;
// A lattice distance folds at every line, so its own derivative collapses
// there; the edge comes from the lattice footprint w instead.
float gridStroke(float d, float w, float widthPx, float glowPx) {
  float half_ = 0.5 * max(widthPx, 0.0) * w;
  float edge = max(0.5 * w, 0.000001);
  float core = 1.0 - smoothstep(-edge, edge, abs(d) - half_);
  return clamp(core + zsGlow(abs(d) - half_, glowPx * w), 0.0, 1.0);
}
float gridFade(float w, float widthPx) {
  float period = 1.0 / max(w, 0.000001);
  return smoothstep(1.0, 2.5, period / max(widthPx, 0.5));
}
float gridAxis(float g, float w, float widthPx, float glowPx) {
  float d = abs(fract(g) - 0.5);
  return gridStroke(d, w, widthPx, glowPx) * gridFade(w, widthPx);
}
void main() {
  float dz = zcDither(gl_FragCoord.xy);
  float aspect = uResolution.x / max(uResolution.y, 1.0);
  float cell = max(uCellPx, 1.0);
  float cover = 0.0;
  float fog = 0.0;
  if (uStyle == 2) {
    float h = clamp(uHorizon, 0.05, 0.98);
    float k = max(h - uv.y, 0.002);
    vec2 fp = vec2((uv.x - 0.5) * aspect, h) / k;
    vec2 g = fp * (h * uResolution.y / cell) + uScroll;
    float wpx = max(uLineWidth, 1.25);
    cover = max(gridAxis(g.x, fwidth(g.x), wpx, uGlowPx), gridAxis(g.y, fwidth(g.y), wpx, uGlowPx));
    float e = 1.0 / max(uResolution.y, 1.0);
    cover *= 1.0 - smoothstep(-e, e, uv.y - h);
    fog = 1.0 - 1.0 / fp.y;
  } else {
    vec2 g = uv * uResolution / cell + uScroll;
    float w = 1.0 / cell;
    cover = max(gridAxis(g.x, w, uLineWidth, uGlowPx), gridAxis(g.y, w, uLineWidth, uGlowPx));
    if (uStyle == 1) {
      float fine = max(gridAxis(5.0 * g.x, 5.0 * w, 0.6 * uLineWidth, 0.4 * uGlowPx),
                       gridAxis(5.0 * g.y, 5.0 * w, 0.6 * uLineWidth, 0.4 * uGlowPx));
      cover = max(cover, 0.55 * fine);
    }
  }
  cover = clamp(cover * clamp(uIntensity, 0.0, 1.0), 0.0, 1.0);
  vec4 lineCol = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, fog + dz, 0.5);
  vec4 c = zcOver(vec4(zcToLinear(lineCol.rgb), clamp(cover + dz, 0.0, 1.0) * lineCol.a),
                  vec4(zcToLinear(uColorB), uAlphaB));
  fragColor = zcTailA(vec4(zcToSrgb(c.rgb), c.a), uBrightness, uOpacity);
}
)";

constexpr const char* kGridStyles[] = {"Lines", "Graph Paper", "Floor"};

constexpr NativeParam kGridParams[] = {
    {"Style", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kGridStyles, 3},
    {"Cell Size", ovrak::ffgl::kParamStandard, 0.5f},
    {"Line Width", ovrak::ffgl::kParamStandard, 0.2f},
    {"Glow", ovrak::ffgl::kParamStandard, 0.2f},
    {"Scroll X", ovrak::ffgl::kParamStandard, 0.5f},
    {"Scroll Y", ovrak::ffgl::kParamStandard, 0.6f},
    {"Horizon", ovrak::ffgl::kParamStandard, 0.55f},
};

const std::string& gridFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kGridFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kGridConfig{
    .hasPhase = true, .hasFlash = true, .colorA = {0.15f, 0.95f, 0.9f}, .colorB = {0.02f, 0.f, 0.06f}};

class OvrakGrid final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakGrid()
      : SinglePassSource(kGridConfig, kGridParams, std::size(kGridParams), gridFragmentText(),
                         "Created Ovrak Grid plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      const float e = std::clamp(flashValue, 0.f, 1.f);
      scroll(scrollX_, 2.0 * own(o + 4) - 1.0);
      scroll(scrollY_, 2.0 * own(o + 5) - 1.0);
      const float w = float(Viewport().width), h = float(Viewport().height);
      const float s = Viewport().height > 0 ? h / 1080.f : 1.f;
      const double x = scrollX_.sum(), y = scrollY_.sum();
      p.set1i("uStyle", ownOption(o, 2));
      p.set2f("uResolution", w, h);
      p.set1f("uCellPx", std::max(8.f * std::exp2(5.f * own(o + 1)) * s, 2.f));
      p.set1f("uLineWidth", (1.f + 2.f * e) * (0.5f + 7.5f * own(o + 2)));
      p.set1f("uGlowPx", 24.f * own(o + 3) + 12.f * e);
      p.set2f("uScroll", float(x - std::floor(x)), float(y - std::floor(y)));
      p.set1f("uHorizon", own(o + 6));
    });
  }

 private:
  // A stopped axis ignores Phase; Phase shifts an axis only while it has a rate.
  void scroll(zorp::nativehead::SourceTime& t, double rate) const {
    if (std::fabs(rate) <= 0.001) {
      t.phase = 0.0;
      return;
    }
    advance(t, rate);
  }

  zorp::nativehead::SourceTime scrollX_;
  zorp::nativehead::SourceTime scrollY_;
};

PluginDescriptor gGridDescriptor(createPluginInstance<OvrakGrid>, "OV04", "Ovrak Grid", ovrak::ffgl::kTypeSource,
                                 "Grid, graph paper and perspective floor — Ovrak native source",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
