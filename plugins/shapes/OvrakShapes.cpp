// One centred shape (circle, ring, polygon, star or cross), filled or
// outlined, with a glow halo and concentric echoes of its contour; it turns
// with the clock and a flash kicks its size.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kShapesFragment = R"(#version 410 core
uniform int uShape;
uniform int uSides;
uniform float uRadius;
uniform float uThicknessPx;
uniform float uRotation;
uniform int uEchoCount;
uniform float uEchoSpacing;
uniform float uGlowReach;
uniform float uBackground;
float coverOf(float x) { return uThicknessPx > 0.0 ? zsStroke(x, uThicknessPx, 0.0) : zsFill(x, 0.0); }
void main() {
  vec2 q = vec2((uv.x - 0.5) * uAspect, uv.y - 0.5);
  float r = uRotation;
  vec2 p = vec2(cos(r) * q.x - sin(r) * q.y, sin(r) * q.x + cos(r) * q.y);
  float R = uRadius;
  float d;
  if (uShape == 1) d = zsdRing(zsdCircle(p, R), 0.10 * R);
  else if (uShape == 2) d = zsdNgon(p, R, uSides);
  else if (uShape == 3) d = zsdStar(p, R, uSides, 0.5);
  else if (uShape == 4) d = zsdCross(p, R, 0.30 * R);
  else d = zsdCircle(p, R);
  float cov = coverOf(d);
  float glow = zsGlow(abs(d), uGlowReach);
  if (uEchoCount > 0 && uEchoSpacing > 0.0) {
    float last = float(uEchoCount) * uEchoSpacing;
    float w = 1.0 - smoothstep(last + 0.25 * uEchoSpacing, last + 0.75 * uEchoSpacing, d);
    w = d < 0.0 ? 0.0 : w;
    float de = zsdRepeatRadial(d, uEchoSpacing);
    // A weight, not a branch: the coverage takes screen derivatives.
    cov = max(cov, coverOf(de) * w);
    glow = max(glow, zsGlow(de, uGlowReach) * w);
  }
  float t = clamp(cov + glow, 0.0, 1.0);
  t = clamp(t + zcDither(gl_FragCoord.xy), 0.0, 1.0);
  vec4 c = zcOver(vec4(zcToLinear(uColorA), t * uAlphaA), vec4(zcToLinear(uColorB), uAlphaB * uBackground));
  fragColor = zcTail(zcToSrgb(c.rgb), uBrightness, uOpacity * c.a);
}
)";

constexpr const char* kShapesShapes[] = {"Circle", "Ring", "Polygon", "Star", "Cross"};

constexpr NativeParam kShapesParams[] = {
    {"Shape", ovrak::ffgl::kParamOption, 3.f, 0.f, 4.f, nullptr, kShapesShapes, 5},
    {"Sides", ovrak::ffgl::kParamStandard, 0.222f},
    {"Size", ovrak::ffgl::kParamStandard, 0.5f},
    {"Thickness", ovrak::ffgl::kParamStandard, 0.f},
    {"Rotation", ovrak::ffgl::kParamStandard, 0.f},
    {"Echo Count", ovrak::ffgl::kParamStandard, 0.f},
    {"Echo Spacing", ovrak::ffgl::kParamStandard, 0.3f},
    {"Glow", ovrak::ffgl::kParamStandard, 0.f},
    {"Background", ovrak::ffgl::kParamStandard, 1.f},
};

const std::string& shapesFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kShapesFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kShapesConfig{
    .hasPhase = true, .hasFlash = true, .colorA = {1.f, 1.f, 1.f}, .colorB = {0.f, 0.f, 0.f}};

class OvrakShapes final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakShapes()
      : SinglePassSource(kShapesConfig, kShapesParams, std::size(kShapesParams), shapesFragmentText(),
                         "Created Ovrak Shapes plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(rotation_, 0.1);
      const float aspect = AspectRatio();
      const float thickness = own(o + 3);
      p.set1i("uShape", ownOption(o, 4));
      p.set1i("uSides", int(std::clamp(std::round(9.f * own(o + 1)) + 3.f, 3.f, 12.f)));
      p.set1f("uRadius", 0.5f * std::min(aspect, 1.f) * own(o + 2) * (1.f + 0.6f * intensityValue() * flashValue));
      p.set1f("uThicknessPx", thickness > 0.001f ? 1.f + 23.f * thickness : 0.f);
      p.set1f("uRotation", (float(rotation_.fraction()) + own(o + 4)) * 6.2831855f);
      p.set1i("uEchoCount", int(std::clamp(std::round(8.f * own(o + 5)), 0.f, 8.f)));
      p.set1f("uEchoSpacing", 0.03f + 0.22f * own(o + 6));
      p.set1f("uGlowReach", 0.15f * own(o + 7));
      p.set1f("uBackground", ownClamped(o + 8, 0.f, 1.f));
    });
  }

 private:
  zorp::nativehead::SourceTime rotation_;
};

PluginDescriptor gShapesDescriptor(createPluginInstance<OvrakShapes>, "OV07", "Ovrak Shapes", ovrak::ffgl::kTypeSource,
                                   "Centered shape with concentric echoes — Ovrak native source",
                                   "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
