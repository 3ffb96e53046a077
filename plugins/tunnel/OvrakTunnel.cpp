// A flight down an endless textured shaft: round, square or hexagonal, with
// rings, checks, dots or stripes on the walls, a corkscrew twist, a slow roll
// and fog broken into drifting banks; a flash speeds the flight up.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuNoise.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kTunnelFragment = R"(#version 410 core
uniform vec2 uCenter;
uniform int uSides;
uniform int uTexture;
uniform float uCells;
uniform float uPitch;
uniform float uFly;
uniform float uRoll;
uniform float uTwist;
uniform float uFogDist;
const float kTau = 6.28318530718;
float shapeRadius(float theta, int sides) {
  if (sides < 3) return 1.0;
  float seg = kTau / float(sides);
  float a = mod(theta, seg) - 0.5 * seg;
  return cos(0.5 * seg) / max(cos(a), 0.001);
}
// Perspective squeezes the pattern without bound toward the vanishing point.
float bandAA(float x, float w) {
  float tri = abs(fract(x) * 2.0 - 1.0);
  w = max(w, 0.0001);
  return smoothstep(0.5 - w, 0.5 + w, tri);
}
float texValue(int mode, float u, float v, float du, float dv) {
  if (mode == 1) {
    float a = bandAA(u, du);
    float b = bandAA(v, dv);
    return a + b - 2.0 * a * b;
  }
  if (mode == 2) {
    vec2 c = vec2(fract(u) - 0.5, fract(v) - 0.5);
    float w = max(max(du, dv), 0.0001);
    return 1.0 - smoothstep(0.3 - w, 0.3 + w, length(c));
  }
  if (mode == 3) return bandAA(u, du);
  return bandAA(v, dv);
}
void main() {
  vec2 p = vec2((uv.x - uCenter.x) * uAspect, uv.y - uCenter.y) * 2.0;
  float len = length(p);
  float theta = atan(p.y, p.x);
  float r = len / shapeRadius(theta, uSides);
  float z = 1.0 / max(r, 0.01);
  float v = z * uPitch + uFly;
  float ang = theta + uRoll + uTwist * v;
  float u = ang * uCells / kTau;
  // Analytic widths: atan jumps a whole turn at the seam.
  float px = length(fwidth(p));
  float dv = fwidth(v);
  float du = (px / max(len, 0.001) + abs(uTwist) * dv) * uCells / kTau;
  float t = texValue(uTexture, u, v, du, dv);
  t = clamp((t - 0.5) * max(uIntensity, 0.0) + 0.5, 0.0, 1.0);
  float f = clamp((z - 1.0) / uFogDist, 0.0, 1.0);
  float n = zorpNoise(vec3(cos(theta), sin(theta), v * 0.35));
  f = clamp(f * (0.5 + n), 0.0, 1.0);
  f = pow(f, exp2((0.5 - uMix) * 4.0));
  f = clamp(f + zcDither(gl_FragCoord.xy), 0.0, 1.0);
  vec4 wall = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, t, 0.5);
  vec4 fogged = zcMixA(vec4(zcToLinear(wall.rgb), wall.a), vec4(zcToLinear(uColorB), uAlphaB), f);
  fragColor = zcTail(zcToSrgb(fogged.rgb), uBrightness, uOpacity * fogged.a);
}
)";

constexpr const char* kTunnelShapes[] = {"Round", "Square", "Hex"};
constexpr const char* kTunnelTextures[] = {"Rings", "Checks", "Dots", "Stripes"};

constexpr NativeParam kTunnelParams[] = {
    {"Shape", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kTunnelShapes, 3},
    {"Twist", ovrak::ffgl::kParamStandard, 0.62f},
    {"Texture", ovrak::ffgl::kParamOption, 0.f, 0.f, 3.f, nullptr, kTunnelTextures, 4},
    {"Texture Scale", ovrak::ffgl::kParamStandard, 0.35f},
    {"Center X", ovrak::ffgl::kParamXPos, 0.5f},
    {"Center Y", ovrak::ffgl::kParamYPos, 0.5f},
    {"Fog", ovrak::ffgl::kParamStandard, 0.45f},
};

const std::string& tunnelFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kTunnelFragment, {zorp::gpunoise::noiseGlslSource(), zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kTunnelConfig{.hasPhase = true,
                                                       .hasColorMix = true,
                                                       .hasFlash = true,
                                                       .colorA = {0.15f, 0.85f, 1.f},
                                                       .colorB = {0.02f, 0.f, 0.12f},
                                                       .colorMix = 0.5f};

class OvrakTunnel final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakTunnel()
      : SinglePassSource(kTunnelConfig, kTunnelParams, std::size(kTunnelParams), tunnelFragmentText(),
                         "Created Ovrak Tunnel plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(flight_, 0.3 * (1.0 + 2.0 * double(flashValue)));
      roll_ += double(speedRate()) * 0.015 * clock.dt;

      zorp::gpunoise::NoiseParams noise;
      noise.period = 0.6f;
      noise.harmonics = 2;
      zorp::gpunoise::setUniforms(p.program(), noise);

      static constexpr int kSides[] = {0, 4, 6};
      const float scale = own(o + 3);
      const float twist = 2.4f * (own(o + 1) - 0.5f);
      p.set2f("uCenter", own(o + 4), own(o + 5));
      p.set1i("uSides", kSides[ownOption(o, 2)]);
      p.set1i("uTexture", ownOption(o + 2, 3));
      p.set1f("uCells", std::round(2.f + 22.f * scale));
      p.set1f("uPitch", 0.8f + 5.2f * scale);
      p.set1f("uFly", float(flight_.sum()));
      p.set1f("uRoll", 6.2831855f * float(roll_));
      p.set1f("uTwist", twist);
      p.set1f("uFogDist", 14.f - 12.5f * own(o + 6));
    });
  }

 private:
  zorp::nativehead::SourceTime flight_;
  double roll_ = 0.0;  // turns; its phase is never set
};

PluginDescriptor gTunnelDescriptor(createPluginInstance<OvrakTunnel>, "OV15", "Ovrak Tunnel", ovrak::ffgl::kTypeSource,
                                   "Textured tunnel flythrough — Ovrak native source",
                                   "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
