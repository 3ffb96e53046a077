// A checkerboard of the head colours, box-filtered per pixel so edges stay
// smooth at any turn and sub-pixel cells melt into the mid mix; it drifts,
// spins or breathes with "Speed", flickers cell by cell and inverts on a flash.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kCheckerFragment = R"(#version 410 core
uniform vec2 uResolution;
uniform float uCellPx;
uniform float uAngle;
uniform vec2 uScroll;
uniform float uSlot;
uniform float uFlicker;
float ocHash(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453123); }
// The 2-D square wave integrated over the pixel's footprint.
float ocParity(vec2 g, vec2 w) {
  vec2 i = 2.0 * (abs(fract((g - 0.5 * w) * 0.5) - 0.5) - abs(fract((g + 0.5 * w) * 0.5) - 0.5)) / w;
  return 0.5 - 0.5 * i.x * i.y;
}
void main() {
  vec2 c = (uv - 0.5) * uResolution / max(uCellPx, 0.25) + uScroll;
  float s = sin(uAngle), co = cos(uAngle);
  vec2 g = vec2(c.x * co - c.y * s, c.x * s + c.y * co);
  vec2 w = max(fwidth(g), vec2(1e-5));
  float v = ocParity(g, w);
  vec2 cell = floor(g);
  float swap = ocHash(vec3(cell, uSlot)) < clamp(uFlicker, 0.0, 1.0) ? 1.0 : 0.0;
  v = mix(v, 1.0 - v, swap);
  v = mix(v, 1.0 - v, clamp(uFlash, 0.0, 1.0));
  v = clamp((v - 0.5) * max(uIntensity, 0.0) + 0.5, 0.0, 1.0);
  vec4 colour = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, v + zcDither(gl_FragCoord.xy), 0.5);
  fragColor = zcTailA(colour, uBrightness, uOpacity);
}
)";

constexpr const char* kCheckerMotions[] = {"Drift", "Spin", "Breathe"};

constexpr NativeParam kCheckerParams[] = {
    {"Cell Size", ovrak::ffgl::kParamStandard, 0.5f},
    {"Zoom", ovrak::ffgl::kParamStandard, 0.5f},
    {"Rotation", ovrak::ffgl::kParamStandard, 0.f},
    {"Motion", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kCheckerMotions, 3},
    {"Scroll Angle", ovrak::ffgl::kParamStandard, 0.125f},
    {"Flicker", ovrak::ffgl::kParamStandard, 0.f},
};

const std::string& checkerFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kCheckerFragment, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kCheckerConfig{
    .hasPhase = true, .hasFlash = true, .colorA = {0.95f, 0.94f, 0.90f}, .colorB = {0.04f, 0.04f, 0.06f}, .colorMix = 0.5f};

double checkerFrac(double x) { return x - std::floor(x); }
// Whole board periods: the wrap is seamless and the float offset stays precise.
float checkerWrap(double v) { return float(v - std::floor(v / 1024.0) * 1024.0); }

class OvrakChecker final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakChecker()
      : SinglePassSource(kCheckerConfig, kCheckerParams, std::size(kCheckerParams), checkerFragmentText(),
                         "Created Ovrak Checker plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      const int mode = ownOption(o + 3, 2);
      const double r = speedRate();
      const double dt = clock.dt;
      if (mode == 0) drift_ += r * 0.8 * dt;
      if (mode == 1) spin_ += r * 0.05 * dt;
      if (mode == 2) breathe_ += r * 0.12 * dt;
      advance(flicker_, 4.0);

      double zoomExp = (double(own(o + 1)) - 0.5) * 4.0;
      if (mode == 2) zoomExp *= std::sin(2.0 * 3.14159265358979 * checkerFrac(breathe_));
      const double heightScale = viewport_.height > 0 ? double(viewport_.height) / 1080.0 : 1.0;
      const double cellPx = std::max(0.25, std::exp2(double(own(o)) * 4.5) * 16.0 * std::exp2(zoomExp) * heightScale);
      const double spinTurns = mode == 1 ? checkerFrac(spin_) : 0.0;
      const double a = -double(own(o + 4)) * 2.0 * 3.14159265358979;
      const double d = -drift_;
      const double slot = std::floor(flicker_.sum());

      // Parameters at the float limits may overflow the size: held, never NaN in the shader.
      p.set1f("uCellPx", std::isnan(cellPx) ? 0.25f : float(std::min(cellPx, 1e30)));
      p.set1f("uAngle", float((spinTurns + double(own(o + 2))) * 6.2831855));
      p.set2f("uScroll", checkerWrap(std::cos(a) * d), checkerWrap(std::sin(a) * d));
      p.set1f("uSlot", float(slot - std::floor(slot / 4096.0) * 4096.0));
      p.set2f("uResolution", float(viewport_.width), float(viewport_.height));
      p.set1f("uFlicker", own(o + 5));
    });
  }

 private:
  double drift_ = 0.0, spin_ = 0.0, breathe_ = 0.0;
  zorp::nativehead::SourceTime flicker_;
};

PluginDescriptor gCheckerDescriptor(createPluginInstance<OvrakChecker>, "OV11", "Ovrak Checker",
                                    ovrak::ffgl::kTypeSource,
                                    "Zooming, spinning, flickering checkerboard — Ovrak native source",
                                    "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
