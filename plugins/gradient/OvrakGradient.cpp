// Linear, radial, conic and four-corner gradients between the head colours,
// scrolling along their wrap, with optional bands and a flash that inverts.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kGradientFragment = R"(#version 410 core
uniform int uStyle;
uniform int uWrap;
uniform float uAngle;
uniform vec2 uCenter;
uniform float uScroll;
uniform float uBands;
const float kPi = 3.14159265359;
float applyWrap(float t) {
  if (uWrap == 1) return fract(t);
  if (uWrap == 2) return 1.0 - abs(fract(t * 0.5) * 2.0 - 1.0);
  return clamp(t, 0.0, 1.0);
}
void main() {
  vec2 p = vec2((uv.x - uCenter.x) * uAspect, uv.y - uCenter.y);
  float t;
  if (uStyle == 1) {
    float maxCorner = length(vec2(max(uCenter.x, 1.0 - uCenter.x) * uAspect, max(uCenter.y, 1.0 - uCenter.y)));
    t = length(p) / max(maxCorner, 1e-4);
  } else if (uStyle == 2) {
    t = fract((atan(p.y, p.x) - uAngle) / (2.0 * kPi) + 1.0);
  } else {
    vec2 dir = vec2(cos(uAngle), sin(uAngle));
    float extent = abs(dir.x) * uAspect + abs(dir.y);
    t = dot(p, dir) / max(extent, 1e-4) + 0.5;
  }
  if (uWrap != 0) t += uScroll;
  t = applyWrap(t);
  t = clamp((t - 0.5) * clamp(uIntensity, 0.0, 1.0) + 0.5, 0.0, 1.0);
  t += zcDither(gl_FragCoord.xy);
  t = zcPosterize(t, uBands);
  float fl = clamp(uFlash, 0.0, 1.0);
  t = mix(t, 1.0 - t, fl);
  vec3 colour;
  float alpha;
  if (uStyle == 3) {
    vec3 la = zcToLinear(uColorA);
    vec3 lb = zcToLinear(uColorB);
    vec4 pa = vec4(la * uAlphaA, uAlphaA);
    vec4 pb = vec4(lb * uAlphaB, uAlphaB);
    vec4 mid = (pa + pb) * 0.5;
    float fx = clamp(uv.x, 0.0, 1.0);
    float fy = clamp(uv.y, 0.0, 1.0);
    vec4 pm = mix(mix(pa, mid, fx), mix(mid, pb, fx), fy);
    alpha = pm.a;
    colour = zcToSrgb(pm.a > 1e-6 ? pm.rgb / pm.a : mix(mix(la, lb, 0.5 * fx), mix(la, lb, 0.5 + 0.5 * fx), fy));
    colour = mix(colour, zcToSrgb(la + lb - zcToLinear(colour)), fl);
  } else {
    vec4 c = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, t, uMix);
    colour = c.rgb;
    alpha = c.a;
  }
  fragColor = zcTail(colour, uBrightness, uOpacity * alpha);
}
)";

constexpr const char* kGradientStyles[] = {"Linear", "Radial", "Conic", "Four Corner"};
constexpr const char* kGradientWraps[] = {"Clamp", "Sawtooth", "Mirror"};

constexpr NativeParam kGradientParams[] = {
    {"Style", ovrak::ffgl::kParamOption, 0.f, 0.f, 3.f, nullptr, kGradientStyles, 4},
    {"Angle", ovrak::ffgl::kParamStandard, 0.f},
    {"Center X", ovrak::ffgl::kParamXPos, 0.5f},
    {"Center Y", ovrak::ffgl::kParamYPos, 0.5f},
    {"Wrap", ovrak::ffgl::kParamOption, 1.f, 0.f, 2.f, nullptr, kGradientWraps, 3},
    {"Bands", ovrak::ffgl::kParamStandard, 0.f},
};

const std::string& gradientFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kGradientFragment, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kGradientConfig{
    .hasPhase = true, .hasColorMix = true, .hasFlash = true, .colorA = {1.f, 0.35f, 0.1f}, .colorB = {0.05f, 0.f, 0.35f}, .colorMix = 0.5f};

class OvrakGradient final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakGradient()
      : SinglePassSource(kGradientConfig, kGradientParams, std::size(kGradientParams), gradientFragmentText(),
                         "Created Ovrak Gradient plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      advance(scroll_, 0.15);
      const std::uint32_t o = firstOwnIndex;
      const float bands = own(o + 5);
      p.set1i("uStyle", ownOption(o, 3));
      p.set1i("uWrap", ownOption(o + 4, 2));
      p.set1f("uAngle", -own(o + 1) * 6.2831855f);
      p.set2f("uCenter", own(o + 2), own(o + 3));
      p.set1f("uScroll", float(scroll_.sum()));
      p.set1f("uBands", bands > 0.001f ? bands * 22.f + 2.f : 0.f);
    });
  }

 private:
  zorp::nativehead::SourceTime scroll_;
};

PluginDescriptor gGradientDescriptor(createPluginInstance<OvrakGradient>, "OV02", "Ovrak Gradient",
                                     ovrak::ffgl::kTypeSource,
                                     "Linear/radial/conic/corner gradients — Ovrak native source",
                                     "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
