// A lava lamp: 2 to 16 blobs on slow deterministic orbits, fused by a smooth
// union over a Color B ground, flat, glossy or outlined; a flash bursts them
// apart from their common centre.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr int kBlobsMax = 16;

constexpr const char* kBlobsFragment = R"(#version 410 core
uniform int uCount;
uniform vec3 uBlobs[16];
uniform float uSmooth;
uniform int uShading;
uniform float uShadeScale;
uniform float uStrokePx;
const vec3 kLight = vec3(-0.40, 0.55, 0.73);
void main() {
  vec2 p = vec2((uv.x - 0.5) * uAspect, uv.y - 0.5);
  float d = zsdCircle(p - uBlobs[0].xy, uBlobs[0].z);
  for (int i = 1; i < 16 && i < uCount; ++i) d = zsdSmin(d, zsdCircle(p - uBlobs[i].xy, uBlobs[i].z), uSmooth);
  // Derivatives outside any branch.
  float fillCov = zsFill(d, 0.0);
  float strokeCov = zsStroke(d, uStrokePx, 0.0);
  vec2 grad = vec2(dFdx(d), dFdy(d));
  float t = clamp(-d / max(uShadeScale, 0.0001), 0.0, 1.0) + zcDither(gl_FragCoord.xy);
  vec4 bodyA = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, t, uMix);
  vec3 body = bodyA.rgb;
  float cov = uShading == 2 ? strokeCov : fillCov;
  vec3 shaded = body;
  if (uShading == 1) {
    float z = sqrt(clamp(t, 0.0, 1.0));
    vec2 gdir = grad / max(length(grad), 0.000001);
    vec3 n = normalize(vec3(gdir * sqrt(max(1.0 - z * z, 0.0)), z));
    vec3 l = normalize(kLight);
    vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
    float lambert = max(dot(n, l), 0.0);
    float spec = pow(max(dot(n, h), 0.0), 48.0);
    shaded = body * (0.30 + 0.70 * lambert) + 0.80 * spec;
  }
  vec4 colour = zcOver(vec4(shaded, bodyA.a * clamp(cov, 0.0, 1.0)), vec4(uColorB, uAlphaB));
  fragColor = zcTailA(colour, uBrightness, uOpacity);
}
)";

constexpr const char* kBlobsShadings[] = {"Flat", "Gloss", "Outline"};

constexpr NativeParam kBlobsParams[] = {
    {"Count", ovrak::ffgl::kParamStandard, 0.3f},
    {"Blob Size", ovrak::ffgl::kParamStandard, 0.45f},
    {"Threshold", ovrak::ffgl::kParamStandard, 0.5f},
    {"Wobble", ovrak::ffgl::kParamStandard, 0.25f},
    {"Shading", ovrak::ffgl::kParamOption, 1.f, 0.f, 2.f, nullptr, kBlobsShadings, 3},
};

const std::string& blobsFragmentText() {
  static const std::string text = zorp::nativehead::sourceFragmentText(
      kBlobsFragment, {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kBlobsConfig{.hasPhase = true,
                                                      .hasColorMix = true,
                                                      .hasFlash = true,
                                                      .colorA = {1.f, 0.42f, 0.12f},
                                                      .colorB = {0.03f, 0.f, 0.1f},
                                                      .colorMix = 0.25f};

// Wang's 32-bit integer hash, to 0..1.
float blobsRnd(std::uint32_t k) {
  k = (k ^ 61u) ^ (k >> 16);
  k *= 9u;
  k ^= k >> 4;
  k *= 0x27D4EB2Du;
  k ^= k >> 15;
  return float(k & 0xFFFFFFu) / 16777215.f;
}

class OvrakBlobs final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakBlobs()
      : SinglePassSource(kBlobsConfig, kBlobsParams, std::size(kBlobsParams), blobsFragmentText(),
                         "Created Ovrak Blobs plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      advance(orbit_, 0.06);
      const double T = orbit_.sum();
      const float aspect = AspectRatio();
      const float fit = std::min(aspect, 1.f);
      const int n = int(std::clamp(std::round(14.f * own(o)) + 2.f, 2.f, float(kBlobsMax)));
      const float R = std::max(intensityValue(), 0.f) * (0.05f + 0.22f * own(o + 1)) * fit;
      const double w = 0.6 * double(ownClamped(o + 3, 0.f, 1.f));
      constexpr double kTau = 6.283185307179586;
      double cx = 0, cy = 0;
      for (int i = 0; i < n; ++i) {
        float r[8];
        for (std::uint32_t k = 0; k < 8; ++k) r[k] = blobsRnd(8u * std::uint32_t(i) + k);
        auto& b = blobs_[std::size_t(i)];
        b[0] = float((0.45 + 0.55 * r[4]) * 0.4 * aspect * std::sin(kTau * ((0.6 + 0.85 * r[0]) * T + r[2])));
        b[1] = float((0.45 + 0.55 * r[5]) * 0.34 * std::cos(kTau * ((0.55 + 0.9 * r[1]) * T + r[3])));
        b[2] = float(std::max(0.0, (1 + w * std::sin(kTau * ((0.7 + 1.1 * r[7]) * T + r[3]))) * (0.7 + 0.6 * r[6]) * R));
        cx += b[0];
        cy += b[1];
      }
      const float push = flashValue * 0.32f * fit;
      if (push > 0.f) {
        cx /= n;
        cy /= n;
        for (int i = 0; i < n; ++i) {
          auto& b = blobs_[std::size_t(i)];
          double ox = b[0] - cx, oy = b[1] - cy, len = std::hypot(ox, oy);
          if (len < 0.0001) {
            const double a = kTau * blobsRnd(8u * std::uint32_t(i) + 2u);
            ox = std::cos(a);
            oy = std::sin(a);
            len = 1;
          }
          b[0] = float(b[0] + push * ox / len);
          b[1] = float(b[1] + push * oy / len);
        }
      }
      p.set1i("uCount", n);
      glUniform3fv(p.uniformLocation("uBlobs"), n, blobs_[0].data());
      p.set1f("uSmooth", (0.04f + 1.4f * own(o + 2)) * R);
      p.set1i("uShading", ownOption(o + 4, 2));
      p.set1f("uShadeScale", R);
      p.set1f("uStrokePx", 3.f);
    });
  }

 private:
  zorp::nativehead::SourceTime orbit_;
  std::array<std::array<float, 3>, kBlobsMax> blobs_{};
};

PluginDescriptor gBlobsDescriptor(createPluginInstance<OvrakBlobs>, "OV17", "Ovrak Blobs", ovrak::ffgl::kTypeSource,
                                  "Metaball lava lamp — Ovrak native source",
                                  "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
