// Expanding ripple rings from a movable emitter, fired by each flash and by
// an automatic clock tied to the speed; up to 24 live at once, summed as light.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

// The shader's array and the live list share this size.
constexpr int kRingsCapacity = 24;

constexpr const char* kRingsFragment = R"(];
uniform float uWidthPx;
uniform float uGlow;
uniform vec2 uCenter;
uniform float uBackground;
void main() {
  vec2 p = vec2((uv.x - uCenter.x) * uAspect, uv.y - uCenter.y);
  float r = length(p);
  float pixUnits = fwidth(r);
  vec3 lit = vec3(0.0);
  for (int i = 0; i < uCount; ++i) {
    vec2 ring = uRings[i];
    float fade = exp(-4.6 * ring.y);
    float widthPx = uWidthPx * (1.0 + 0.10 * ring.y);
    float d = r - ring.x;
    float cov = zsStroke(d, widthPx, 0.0);
    float glow = zsGlow(zsdRing(d, 0.5 * widthPx * pixUnits), uGlow);
    vec4 c = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, ring.y, 0.5);
    lit += zcToLinear(c.rgb) * c.a * (cov + glow) * fade * uIntensity;
  }
  vec3 colour = zcToSrgb(lit) + zcDither(gl_FragCoord.xy);
  fragColor = zcTailLight(colour, uBrightness, uOpacity, uBackground);
}
)";

constexpr NativeParam kRingsParams[] = {
    {"Auto Rate", ovrak::ffgl::kParamStandard, 0.25f},   {"Ring Width", ovrak::ffgl::kParamStandard, 0.12f},
    {"Expansion", ovrak::ffgl::kParamStandard, 0.5f},    {"Center X", ovrak::ffgl::kParamXPos, 0.5f},
    {"Center Y", ovrak::ffgl::kParamYPos, 0.5f},         {"Glow", ovrak::ffgl::kParamStandard, 0.25f},
    {"Background", ovrak::ffgl::kParamStandard, 1.f},
};

const std::string& ringsFragmentText() {
  static const std::string text = [] {
    const std::string cap = std::to_string(kRingsCapacity);
    const std::string body = "#version 410 core\nuniform int   uCount;        // live rings, 0.." + cap +
                             "\nuniform vec2  uRings[" + cap + kRingsFragment;
    return zorp::nativehead::sourceFragmentText(body.c_str(),
                                                {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  }();
  return text;
}

constexpr zorp::nativehead::SourceConfig kRingsConfig{.hasPhase = true,
                                                      .hasFlash = true,
                                                      .colorA = {0.4f, 1.f, 0.85f},
                                                      .colorB = {0.05f, 0.1f, 0.45f},
                                                      .decay = 0.5f};

class OvrakRings final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakRings()
      : SinglePassSource(kRingsConfig, kRingsParams, std::size(kRingsParams), ringsFragmentText(),
                         "Created Ovrak Rings plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      const double dt = clock.dt;
      const double life = 0.25 * std::exp2(4.0 * std::clamp(double(usable(decay, 0.5f)), 0.0, 1.0));
      const double h = double(speedRate()) * (0.05 + 0.95 * double(ownClamped(o + 2, 0.f, 1.f)));
      int kept = 0;
      for (int i = 0; i < count_; ++i) {
        Ring r = rings_[std::size_t(i)];
        r.age += float(dt / life);
        r.radius += float(h * dt);
        if (r.age < 1.f) rings_[std::size_t(kept++)] = r;
      }
      count_ = kept;

      const double rate = 2.0 * double(ownClamped(o, 0.f, 1.f));
      const double before = auto_.sum();
      advance(auto_, rate);
      const double after = auto_.sum();
      if (!started_) {
        started_ = true;
        if (rate > 0)
          for (float age : {0.25f, 0.5f, 0.75f}) push({float(double(age) * life * h), age});
      }
      const double fired = std::floor(after) - std::floor(before);
      const int pings = std::isfinite(fired) ? int(std::clamp(fired, 0.0, 4.0)) : 0;
      for (int i = 0; i < pings; ++i) push({0.f, 0.f});
      if (flashFired) push({0.f, 0.f});

      p.set1i("uCount", count_);
      if (count_ > 0) glUniform2fv(p.uniformLocation("uRings"), count_, &rings_[0].radius);
      p.set1f("uWidthPx", 1.f + 39.f * ownClamped(o + 1, 0.f, 1.f));
      p.set1f("uGlow", 0.15f * own(o + 5));
      p.set2f("uCenter", own(o + 3), own(o + 4));
      p.set1f("uBackground", ownClamped(o + 6, 0.f, 1.f));
    });
  }

 private:
  struct Ring {
    float radius = 0.f;
    float age = 0.f;
  };
  static_assert(sizeof(Ring) == 2 * sizeof(float));

  // At capacity the oldest ring gives way.
  void push(Ring r) {
    if (count_ == kRingsCapacity) {
      std::move(rings_.begin() + 1, rings_.end(), rings_.begin());
      --count_;
    }
    rings_[std::size_t(count_++)] = r;
  }

  std::array<Ring, kRingsCapacity> rings_{};
  int count_ = 0;
  zorp::nativehead::SourceTime auto_;
  bool started_ = false;
};

PluginDescriptor gRingsDescriptor(createPluginInstance<OvrakRings>, "OV18", "Ovrak Rings", ovrak::ffgl::kTypeSource,
                                  "Expanding ripple rings, pad-fired or auto — Ovrak native source",
                                  "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
