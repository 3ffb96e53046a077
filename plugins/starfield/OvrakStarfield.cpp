// A flight through a starfield: six parallax layers stream out of a movable
// vanishing point from a hashed log-polar lattice, twinkle, and smear into
// analytic streaks as "Warp" rises; a flash is a warp surge.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr int kStarLayers = 6;
constexpr double kStarWrapCells = 1024.0;
constexpr std::array<float, kStarLayers> kStarLayerSpeed{0.55f, 0.64f, 0.73f, 0.82f, 0.91f, 1.0f};

constexpr const char* kStarfieldFragment = R"(#version 410 core
uniform float uLayerPhase[kLayers];
uniform float uLayerSpeed[kLayers];
uniform vec2 uCenter;
uniform float uPixel;
uniform float uInvMaxCorner;
uniform float uHaloReach;
uniform float uDensity;
uniform float uWarp;
uniform float uStarSize;
uniform float uTwinkle;
uniform float uTwinklePhase;
uniform float uBackground;
const float kTau = 6.28318530718;
const float kAngular = 12.0;
const float kDu = 0.75551;
const float kInvCellArc = 1.90985932;
const float kInvDu = 1.32360922;
const float kJitter = 0.45;
const float kWobbleMax = 1.45;
const float kMaxCut = 0.9;
const int kMaxSpan = 5;
const float kBirthRadius = 0.02;
// Keyed on the star's cell in the moving lattice, so it keeps its looks for the whole flight.
vec4 hash42(vec2 q) {
  vec4 v = fract(vec4(q.x, q.y, q.x, q.y) * vec4(0.1031, 0.1030, 0.0973, 0.1099));
  v += dot(v, v.wzxy + 33.33);
  return fract((v.xxyz + v.yzzw) * v.zywx);
}
void main() {
  vec2 p = vec2((uv.x - uCenter.x) * uAspect, uv.y - uCenter.y);
  float r = max(length(p), 0.0001);
  float a = atan(p.y, p.x) / kTau + 0.5;
  float lu = log2(r) / kDu;
  float aa = 0.7 * uPixel;
  float warp = min(uWarp + uFlash * 0.6, 1.0);
  float aaCell = aa / (0.55 * r) * kInvCellArc;
  float radCell = max(uStarSize * kWobbleMax * kInvCellArc, aaCell);
  float cut = min((radCell * uHaloReach + aaCell) * 1.15, kMaxCut);
  float gEnd = max(((cut / 1.15 - aaCell) / radCell - 1.0) / (1.0 + 4.0 * uIntensity), 0.0);
  float W = 1.0 / max(gEnd * gEnd * gEnd * gEnd, 1e-12);
  float sum = 0.0;
  float depthSum = 0.0;
  for (int k = 0; k < kLayers; ++k) {
    float aOff = fract(float(k) * 0.6180339887);
    float rOff = fract(float(k) * 0.7548776662);
    float P = uLayerPhase[k];
    float sp = uLayerSpeed[k];
    float layerBright = 0.35 + 0.65 * sp;
    float streak = warp * 0.55 * sp;
    float reach = -log2(1.0 - streak) * kInvDu;
    float af = (a + aOff) * kAngular;
    float rf = lu - P + rOff;
    float aBase = floor(af);
    float rBase = floor(rf);
    float ai = af - aBase - 0.5;
    float ri = rf - rBase - 0.5 - rOff;
    int i0 = int(ceil(ai - cut - kJitter));
    int i1 = min(int(floor(ai + cut + kJitter)), i0 + kMaxSpan);
    int j0 = int(ceil(ri - cut - kJitter));
    int j1 = min(int(floor(ri + reach + cut + kJitter)), j0 + kMaxSpan);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        float rc = rBase + float(j);
        float ac = aBase + float(i);
        vec4 h = hash42(vec2(mod(ac, kAngular) + 37.0 * float(k), mod(rc, kWrapCells)));
        float live = clamp((uDensity - h.z) * 8.0, 0.0, 1.0);
        if (live <= 0.0) continue;
        float astar = ac + 0.5 + (h.x - 0.5) * 0.9;
        float rstar = rc + 0.5 + (h.y - 0.5) * 0.9;
        float da = af - astar;
        float du = rstar - rf + rOff;
        float dv = max(du - reach, min(du, 0.0));
        if (da * da + dv * dv > cut * cut) continue;
        float rr = exp2((rstar + P) * kDu);
        float theta = (astar / kAngular - aOff - 0.5) * kTau;
        vec2 s = rr * vec2(cos(theta), sin(theta));
        float wobble = 0.55 + fract(h.z * 91.7) * 0.9;
        float rad = uStarSize * rr * wobble;
        float fade = clamp(rad / aa, 0.0, 1.0);
        float drawn = max(rad, aa);
        vec2 b = -s * streak;
        vec2 q = p - s;
        float t = clamp(dot(q, b) / max(dot(b, b), 1e-9), 0.0, 1.0);
        float d = length(q - b * t) - drawn;
        float u = 1.0 - t;
        float taper = u * u * (3.0 - 2.0 * u);
        float core = 1.0 - smoothstep(-aa, aa, d);
        float g = max(d, 0.0) / (drawn * (1.0 + 4.0 * uIntensity));
        float g2 = g * g;
        float halo = uIntensity * 0.6 * max(1.0 - g2 * g2 * W, 0.0) / (1.0 + 4.0 * g2);
        float twinkle = 1.0 - uTwinkle * (0.5 + 0.5 * sin(kTau * (uTwinklePhase + h.w)));
        float birth = smoothstep(0.0, kBirthRadius, rr);
        float lum = (core + halo) * taper * twinkle * live * fade * birth * layerBright;
        float depth = sqrt(clamp(rr * uInvMaxCorner, 0.0, 1.0));
        sum += lum;
        depthSum += lum * depth;
      }
    }
  }
  float depth = depthSum / max(sum, 0.0001);
  sum = max(sum + zcDither(gl_FragCoord.xy), 0.0);
  if (sum <= 0.0) {
    fragColor = vec4(0.0, 0.0, 0.0, clamp(uBackground, 0.0, 1.0) * clamp(uOpacity, 0.0, 1.0));
    return;
  }
  vec4 star = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, depth, uMix);
  vec3 colour = zcToSrgb(zcToLinear(star.rgb) * sum * star.a);
  fragColor = zcTailLight(colour, uBrightness, uOpacity, uBackground);
}
)";

constexpr NativeParam kStarfieldParams[] = {
    {"Density", ovrak::ffgl::kParamStandard, 0.5f},  {"Warp", ovrak::ffgl::kParamStandard, 0.2f},
    {"Center X", ovrak::ffgl::kParamXPos, 0.5f},     {"Center Y", ovrak::ffgl::kParamYPos, 0.5f},
    {"Star Size", ovrak::ffgl::kParamStandard, 0.4f}, {"Twinkle", ovrak::ffgl::kParamStandard, 0.3f},
    {"Background", ovrak::ffgl::kParamStandard, 1.f},
};

const std::string& starfieldFragmentText() {
  static const std::string text = [] {
    char constants[96];
    std::snprintf(constants, sizeof constants, "const int kLayers = %d;\nconst float kWrapCells = %f;\n", kStarLayers,
                  kStarWrapCells);
    return zorp::nativehead::sourceFragmentText(kStarfieldFragment, {zorp::gpucolor::colorGlslSource(), constants});
  }();
  return text;
}

constexpr zorp::nativehead::SourceConfig kStarfieldConfig{.hasPhase = true,
                                                          .hasColorMix = true,
                                                          .hasFlash = true,
                                                          .intensity = 0.4f,
                                                          .colorA = {1.f, 0.45f, 0.25f},
                                                          .colorB = {0.75f, 0.9f, 1.f},
                                                          .colorMix = 0.5f};

class OvrakStarfield final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakStarfield()
      : SinglePassSource(kStarfieldConfig, kStarfieldParams, std::size(kStarfieldParams), starfieldFragmentText(),
                         "Created Ovrak Starfield plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(travel_, 0.5 * (1.0 + 4.0 * double(flashValue)));
      const double T = travel_.sum();
      std::array<float, kStarLayers> phases{};
      for (std::size_t k = 0; k < phases.size(); ++k)
        phases[k] = float(std::fmod(T * double(kStarLayerSpeed[k]), kStarWrapCells));
      glUniform1fv(p.uniformLocation("uLayerPhase"), kStarLayers, phases.data());
      glUniform1fv(p.uniformLocation("uLayerSpeed"), kStarLayers, kStarLayerSpeed.data());

      const bool flat = Viewport().height == 0;
      const float aspect = AspectRatio();
      const float cx = own(o + 2), cy = own(o + 3);
      const float dx = std::max(1.f - cx, cx) * aspect, dy = std::max(1.f - cy, cy);
      const float I = std::clamp(intensityValue(), 0.f, 1.f);
      p.set1f("uPixel", flat ? 1.f / 1080.f : 1.f / float(Viewport().height));
      p.set2f("uCenter", cx, cy);
      p.set1f("uInvMaxCorner", 1.f / std::max(std::sqrt(dx * dx + dy * dy), 0.0001f));
      p.set1f("uHaloReach", 1.f + 0.5f * (1.f + 4.f * I) * std::sqrt(std::max(I * 0.6f / 0.0004f - 1.f, 0.f)));
      p.set1f("uDensity", 0.9f * ownClamped(o, 0.f, 1.f));
      p.set1f("uWarp", ownClamped(o + 1, 0.f, 1.f));
      p.set1f("uStarSize", 0.0015f * std::pow(13.333333f, ownClamped(o + 4, 0.f, 1.f)));
      p.set1f("uTwinkle", ownClamped(o + 5, 0.f, 1.f));
      p.set1f("uTwinklePhase", float(std::fmod(T * 3.0, 1.0)));
      p.set1f("uBackground", ownClamped(o + 6, 0.f, 1.f));
    });
  }

 private:
  zorp::nativehead::SourceTime travel_;
};

PluginDescriptor gStarfieldDescriptor(createPluginInstance<OvrakStarfield>, "OV16", "Ovrak Starfield",
                                      ovrak::ffgl::kTypeSource,
                                      "Flying starfield with analytic warp streaks — Ovrak native source",
                                      "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
