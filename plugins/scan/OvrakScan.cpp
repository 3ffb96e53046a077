// Scanner bars sweeping across the frame, up it, diagonally or round it,
// wrapping or bouncing, with glowing halos and fading trails; a flash launches
// an accent bar that crosses the frame once.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kScanFragment = R"(#version 410 core
uniform int uDirection;
uniform int uMotion;
uniform int uCount;
uniform float uHalfW;
uniform float uEdge;
uniform float uTrail;
uniform float uPhase;
uniform float uFlashPos;
uniform float uFlashAmp;
uniform vec2 uResolution;
float wrapDelta(float x) { return x - floor(x + 0.5); }
// An explicit edge width: a derivative would read the cycle wrap's step as a full cycle of gradient.
float scanFill(float d, float e) { return 1.0 - smoothstep(-e, e, d); }
vec2 barState(float t, float halfW) {
  if (uMotion == 1) {
    float f = fract(0.5 * t);
    float tri = 1.0 - abs(2.0 * f - 1.0);
    float dir = f < 0.5 ? 1.0 : -1.0;
    return vec2(uDirection == 3 ? tri : halfW + tri * (1.0 - 2.0 * halfW), dir);
  }
  return vec2(fract(t), 1.0);
}
float barCoverage(float p, float t, float halfW, float e, float trail) {
  vec2 s = barState(t, halfW);
  bool wraps = uMotion == 0 || uDirection == 3;
  float ds = wraps ? wrapDelta(p - s.x) : p - s.x;
  float d = abs(ds) - halfW;
  float cov = scanFill(d, e);
  if (trail > 0.0) {
    float u = -s.y * ds;
    float tail = exp(-max(u - halfW, 0.0) / trail);
    if (wraps) {
      float f0 = exp(-max(0.5 - halfW, 0.0) / trail);
      tail = (tail - f0) / max(1.0 - f0, 0.0001);
    }
    cov += max(tail, 0.0) * scanFill(halfW - u, e);
  }
  cov += zsGlow(d, 0.06 * uIntensity) * uIntensity;
  return min(cov, 1.0);
}
void main() {
  vec2 res = max(uResolution, vec2(1.0));
  float p;
  float pixel;
  if (uDirection == 1) {
    p = uv.y;
    pixel = 1.0 / res.y;
  } else if (uDirection == 2) {
    p = 0.5 * (uv.x + uv.y);
    pixel = 0.5 * (1.0 / res.x + 1.0 / res.y);
  } else if (uDirection == 3) {
    vec2 q = vec2((uv.x - 0.5) * res.x / res.y, uv.y - 0.5);
    p = atan(-q.y, q.x) / 6.28318530718 + 0.5;
    pixel = 1.0 / max(6.28318530718 * length((uv - 0.5) * res), 1.0);
  } else {
    p = uv.x;
    pixel = 1.0 / res.x;
  }
  float e = max(uEdge * uHalfW, 0.5 * pixel);
  float cov = 0.0;
  for (int k = 0; k < uCount; ++k) cov = max(cov, barCoverage(p, uPhase + float(k) / float(uCount), uHalfW, e, uTrail));
  if (uFlashAmp > 0.0) cov = max(cov, barCoverage(p, uFlashPos, uHalfW, e, uTrail) * uFlashAmp);
  cov = clamp(cov + zcDither(gl_FragCoord.xy), 0.0, 1.0);
  vec4 c = zcOver(vec4(zcToLinear(uColorA), cov * uAlphaA), vec4(zcToLinear(uColorB), uAlphaB));
  fragColor = zcTailA(vec4(zcToSrgb(c.rgb), c.a), uBrightness, uOpacity);
}
)";

constexpr const char* kScanDirections[] = {"Horizontal", "Vertical", "Diagonal", "Orbit"};
constexpr const char* kScanMotions[] = {"Wrap", "Bounce"};

constexpr NativeParam kScanParams[] = {
    {"Direction", ovrak::ffgl::kParamOption, 0.f, 0.f, 3.f, nullptr, kScanDirections, 4},
    {"Bar Count", ovrak::ffgl::kParamStandard, 0.f},
    {"Bar Width", ovrak::ffgl::kParamStandard, 0.15f},
    {"Edge", ovrak::ffgl::kParamStandard, 0.25f},
    {"Motion", ovrak::ffgl::kParamOption, 0.f, 0.f, 1.f, nullptr, kScanMotions, 2},
    {"Trail", ovrak::ffgl::kParamStandard, 0.35f},
};

const std::string& scanFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kScanFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kScanConfig{
    .hasPhase = true, .hasFlash = true, .intensity = 0.35f, .colorA = {0.25f, 1.f, 0.9f}};

class OvrakScan final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakScan()
      : SinglePassSource(kScanConfig, kScanParams, std::size(kScanParams), scanFragmentText(),
                         "Created Ovrak Scan plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(sweep_, 0.5);
      const double s = sweep_.sum();
      // The accent crosses the frame once, at the sweep's own speed, from the start of the axis.
      if (flashFired) {
        accentStart_ = s;
        accentRuns_ = true;
      }
      const double x = s - accentStart_;
      if (x >= 1.0) accentRuns_ = false;
      const float trail = own(o + 5);
      p.set1i("uDirection", ownOption(o, 3));
      p.set1i("uMotion", ownOption(o + 4, 1));
      p.set1i("uCount", std::clamp(int(std::round(7.f * own(o + 1))) + 1, 1, 8));
      p.set1f("uHalfW", 0.5f * (0.004f + 0.246f * ownClamped(o + 2, 0.f, 1.f)));
      p.set1f("uEdge", ownClamped(o + 3, 0.f, 1.f));
      p.set1f("uTrail", trail > 0.001f ? 0.5f * trail : 0.f);
      p.set1f("uPhase", float(s));
      p.set1f("uFlashPos", accentRuns_ ? float(x) : 0.f);
      p.set1f("uFlashAmp", accentRuns_ ? flashValue : 0.f);
      p.set2f("uResolution", float(viewport_.width), float(viewport_.height));
    });
  }

 private:
  zorp::nativehead::SourceTime sweep_;
  double accentStart_ = 0.0;
  bool accentRuns_ = false;
};

PluginDescriptor gScanDescriptor(createPluginInstance<OvrakScan>, "OV09", "Ovrak Scan", ovrak::ffgl::kTypeSource,
                                 "Sweeping bars with trails — Ovrak native source",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
