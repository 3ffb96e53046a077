// Up to 4096 particles simulated on the CPU (rain, snow, dust, sparks,
// bubbles) and drawn as instanced, velocity-stretched sprites into an RGBA16F
// target that a second pass resolves into the host's frame; a flash throws a burst.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr int kParticlesMax = 4096;

struct ParticlePreset {
  int emitter;  // 0 fall, 1 anywhere, 2 centre, 3 rise
  float gravity, drag, wobbleAmp, wobbleFreq, sizeMin, sizeMax, lifeMin, lifeMax, speedMin, speedMax, trail,
      softness, hollow, additive;
};

constexpr ParticlePreset kParticlePresets[] = {
    {0, -1.6f, 0.05f, 0.f, 0.f, 0.0015f, 0.0035f, 0.9f, 1.4f, 0.5f, 0.9f, 0.06f, 0.25f, 0.f, 0.f},
    {0, -0.12f, 1.2f, 0.12f, 0.35f, 0.004f, 0.011f, 10.f, 16.f, 0.02f, 0.06f, 0.02f, 0.7f, 0.f, 0.f},
    {1, -0.015f, 0.6f, 0.05f, 0.2f, 0.002f, 0.006f, 8.f, 16.f, 0.01f, 0.05f, 0.02f, 1.0f, 0.f, 1.f},
    {2, -1.1f, 1.4f, 0.f, 0.f, 0.002f, 0.005f, 0.7f, 1.6f, 0.4f, 1.2f, 0.08f, 0.55f, 0.f, 1.f},
    {3, 0.2f, 1.6f, 0.1f, 0.5f, 0.006f, 0.02f, 6.f, 12.f, 0.05f, 0.15f, 0.f, 0.35f, 0.55f, 0.f},
};

struct Particle {
  float x, y, vx, vy, size, life, lifeRate, wobble;
};

struct ParticleInstance {
  float x, y, vx, vy, size, life;
};
static_assert(sizeof(ParticleInstance) == 24);

constexpr const char* kSpriteVertex = R"(#version 410 core
layout(location = 0) in vec2 vCorner;
layout(location = 1) in vec2 iPos;
layout(location = 2) in vec2 iVel;
layout(location = 3) in float iSize;
layout(location = 4) in float iLife;
uniform float uAspect;
uniform float uTrail;
out vec2 corner;
out float life;
out float stretch;
void main() {
  vec2 p = vec2(iPos.x * uAspect, iPos.y);
  float v = length(iVel);
  // A motionless sprite keeps an upright axis.
  vec2 dir = v > 0.00001 ? iVel / v : vec2(0.0, 1.0);
  vec2 side = vec2(-dir.y, dir.x);
  float tail = uTrail * v;
  float extent = vCorner.y > 0.0 ? iSize : iSize + tail;
  vec2 q = p + side * iSize * vCorner.x + dir * extent * vCorner.y;
  corner = vCorner;
  life = iLife;
  stretch = tail / max(iSize + tail, 0.000001);
  gl_Position = vec4(vec2(q.x / uAspect, q.y) * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kSpriteFragment = R"(#version 410 core
uniform vec3 uColorA;
uniform vec3 uColorB;
uniform float uAlphaA;
uniform float uAlphaB;
uniform float uMix;
uniform float uIntensity;
uniform float uSoftness;
uniform float uHollow;
uniform float uAdditive;
uniform float uBrightness;
in vec2 corner;
in float life;
in float stretch;
out vec4 fragColor;
void main() {
  float d = length(corner);
  float edge = max(fwidth(d), 0.015);
  float inner = max(1.0 - edge - uSoftness, 0.0);
  float coverage = 1.0 - smoothstep(inner, 1.0, d);
  coverage *= mix(1.0, smoothstep(0.0, max(1.0 - uHollow, 0.05), d), uHollow);
  coverage *= smoothstep(0.0, 0.06, life) * (1.0 - smoothstep(0.85, 1.0, life));
  coverage *= mix(1.0, 0.25 + 0.75 * (corner.y * 0.5 + 0.5), stretch);
  coverage = pow(clamp(coverage, 0.0, 1.0), mix(3.0, 0.6, clamp(uIntensity, 0.0, 1.0)));
  vec4 colour = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, clamp(life, 0.0, 1.0), uMix);
  vec4 c = zcPremul(zcTail(colour.rgb, uBrightness, coverage * colour.a));
  // Additive presets keep their light and drop their alpha under the same blend.
  fragColor = vec4(c.rgb, c.a * (1.0 - uAdditive));
}
)";

constexpr const char* kResolveFragment = R"(#version 410 core
uniform sampler2D uAccum;
void main() { fragColor = zcOpacity(zcUnpremul(texture(uAccum, uv)), uOpacity); }
)";

constexpr const char* kParticlePresetNames[] = {"Rain", "Snow", "Dust", "Sparks", "Bubbles"};

constexpr NativeParam kParticlesParams[] = {
    {"Preset", ovrak::ffgl::kParamOption, 0.f, 0.f, 4.f, nullptr, kParticlePresetNames, 5},
    {"Count", ovrak::ffgl::kParamStandard, 0.6f}, {"Gravity", ovrak::ffgl::kParamStandard, 0.5f},
    {"Wind", ovrak::ffgl::kParamStandard, 0.5f},  {"Size", ovrak::ffgl::kParamStandard, 0.5f},
    {"Trail", ovrak::ffgl::kParamStandard, 0.35f},
};

const std::string& spriteFragmentText() {
  static const std::string text = zorp::injectChunk(kSpriteFragment, zorp::gpucolor::colorGlslSource());
  return text;
}
const std::string& resolveFragmentText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kResolveFragment, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kParticlesConfig{.hasPhase = true,
                                                          .hasColorMix = true,
                                                          .hasFlash = true,
                                                          .colorA = {0.72f, 0.88f, 1.f},
                                                          .colorB = {0.1f, 0.22f, 0.55f},
                                                          .colorMix = 0.5f,
                                                          .decay = 0.5f};

class OvrakParticles final : public zorp::nativehead::NativeSource {
 public:
  OvrakParticles() : NativeSource(kParticlesConfig) {
    declareOwn(kParticlesParams, std::size(kParticlesParams));
    declareTail();
    zorp::nativehead::logLine("Created Ovrak Particles plugin (native)");
  }

  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override {
    if (viewport && viewport->width > 0 && viewport->height > 0)
      aspect_ = float(viewport->width) / float(viewport->height);
    if (!sprite_.compile(kSpriteVertex, spriteFragmentText().c_str()) || !resolve_.build(resolveFragmentText().c_str())) {
      StopGL();
      return FF_FAIL;
    }
    for (std::size_t i = 0; i < std::size(kSpriteUniformNames); ++i)
      spriteLocations_[i] = glGetUniformLocation(sprite_.program(), kSpriteUniformNames[i]);
    static constexpr float kCorners[8] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &corners_);
    glGenBuffers(1, &instances_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, corners_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kCorners, kCorners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, kParticlesMax * sizeof(ParticleInstance), nullptr, GL_STREAM_DRAW);
    const GLint sizes[4] = {2, 2, 1, 1};
    const std::size_t offsets[4] = {0, 8, 16, 20};
    for (GLuint a = 1; a <= 4; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, sizes[a - 1], GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                            reinterpret_cast<const void*>(offsets[a - 1]));
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return NativeSource::StartGL(viewport);
  }

  FFResult StopGL() override {
    sprite_.release();
    resolve_.release();
    accum_.release();
    if (corners_) glDeleteBuffers(1, &corners_);
    if (instances_) glDeleteBuffers(1, &instances_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    corners_ = instances_ = vao_ = 0;
    return FF_SUCCESS;
  }

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    clock.update(HostTime(), Bpm(), BarPhase());
    updateFlash();
    const zorp::HostTarget host = hostTarget(pGL);
    simulate();
    const FFResult r = draw(host);
    restoreHostTarget(host);
    return r;
  }

 private:
  static constexpr const char* kSpriteUniformNames[] = {
      "uAspect", "uTrail",    "uColorA", "uColorB",  "uAlphaA",   "uAlphaB",
      "uMix",    "uIntensity", "uSoftness", "uHollow", "uAdditive", "uBrightness"};
  enum SpriteUniform {
    kAspect, kTrail, kColorA, kColorB, kAlphaA, kAlphaB, kMix, kIntensity, kSoftness, kHollow, kAdditive, kBrightness
  };

  float draw01() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return float(state_ >> 8) * 0x1p-24f;
  }

  const ParticlePreset& preset() const { return kParticlePresets[ownOption(firstOwnIndex, 4)]; }

  int targetCount() const {
    const float count = own(firstOwnIndex + 1);
    if (!(count > 0.002f)) return 0;
    return int(std::clamp(std::round(std::exp2(12.f * std::min(count, 1.f))), 0.f, float(kParticlesMax)));
  }

  void spawn(const ParticlePreset& p, bool initial, bool burst, float scale) {
    if (live_ >= kParticlesMax) return;
    Particle& q = pool_[std::size_t(live_++)];
    q.wobble = draw01();
    q.size = p.sizeMin + draw01() * (p.sizeMax - p.sizeMin);
    const float lifetime = (p.lifeMin + draw01() * (p.lifeMax - p.lifeMin)) * (burst ? scale : 1.f);
    q.lifeRate = 1.f / std::max(0.05f, lifetime);
    q.life = initial ? 0.7f * draw01() : 0.f;
    const float angle = 6.2831855f * draw01();
    const float speed = (p.speedMin + draw01() * (p.speedMax - p.speedMin)) * (burst ? 2.f : 1.f);
    switch (p.emitter) {
      case 0:
        q.x = (1.6f * draw01() - 0.3f) * aspect_;
        q.y = initial ? draw01() : 1.f + 0.05f * draw01();
        q.vx = (draw01() - 0.5f) * speed * 0.3f;
        q.vy = -speed;
        break;
      case 1:
        q.x = draw01() * aspect_;
        q.y = draw01();
        q.vx = speed * std::cos(angle);
        q.vy = speed * std::sin(angle);
        break;
      case 2:
        q.x = 0.5f * aspect_;
        q.y = 0.5f;
        q.vx = speed * std::cos(angle);
        q.vy = speed * std::sin(angle);
        break;
      default:
        q.x = draw01() * aspect_;
        q.y = initial ? draw01() : -0.05f * draw01();
        q.vx = (draw01() - 0.5f) * speed * 0.3f;
        q.vy = speed;
        break;
    }
  }

  void simulate() {
    const std::uint32_t o = firstOwnIndex;
    if (Viewport().height != 0) aspect_ = float(Viewport().width) / float(Viewport().height);
    if (previousAspect_ > 0.f && aspect_ > 0.f && previousAspect_ != aspect_) {
      const float k = aspect_ / previousAspect_;
      for (int i = 0; i < live_; ++i) {
        pool_[std::size_t(i)].x *= k;
        pool_[std::size_t(i)].vx *= k;
      }
    }
    previousAspect_ = aspect_;

    const double rate = speedRate();
    const double t0 = simTime_.accumulated;
    simTime_.accumulated += rate * clock.dt;
    const double m = std::min(std::fabs(rate * clock.dt), 2.0 / 3.0);
    const ParticlePreset& p = preset();
    const int N = targetCount();
    if (!primed_) {
      primed_ = true;
      for (int i = 0; i < N; ++i) spawn(p, true, false, 1.f);
    }
    if (m > 0) {
      // A frame of exactly n sixtieths takes n substeps, whatever the rounding of its interval.
      const int k = int(std::clamp(std::ceil(m * 60.0 - 1e-6), 1.0, 40.0));
      const double h = m / k;
      const float damping = float(std::exp(-double(p.drag) * h));
      const float ay = (4.f * own(o + 2) - 1.f) * p.gravity;
      const float wind = (own(o + 3) - 0.5f) * 2.4f;
      const bool wobble = p.wobbleAmp > 0.f && p.wobbleFreq > 0.f;
      const float hf = float(h);
      for (int j = 1; j <= k; ++j) {
        const double t = t0 + j * h;
        const float base = float(6.283185307179586 * double(p.wobbleFreq) * t);
        for (int i = 0; i < live_; ++i) {
          Particle& q = pool_[std::size_t(i)];
          const float ax = wobble ? std::sin(6.2831855f * q.wobble + base) * p.wobbleAmp + wind : wind;
          q.vx = (q.vx + ax * hf) * damping;
          q.vy = (q.vy + ay * hf) * damping;
          q.x += q.vx * hf;
          q.y += q.vy * hf;
        }
      }
    }
    int kept = 0;
    for (int i = 0; i < live_; ++i) {
      Particle q = pool_[std::size_t(i)];
      q.life += float(double(q.lifeRate) * m);
      const bool gone = q.life >= 1.f || q.x < -0.35f * aspect_ || q.x > 1.35f * aspect_ || q.y < -0.15f || q.y > 1.15f;
      if (!gone) pool_[std::size_t(kept++)] = q;
    }
    live_ = kept;
    if (N > 0 && live_ < N) {
      credit_ += float(m * 3.0 * N / std::max(0.05, double(p.lifeMin + p.lifeMax) / 2.0));
      while (credit_ >= 1.f && live_ < N) {
        credit_ -= 1.f;
        spawn(p, false, false, 1.f);
      }
    }
    if (live_ >= N) credit_ = 0.f;
    if (flashFired) {
      const float scale = std::exp2(2.f * std::clamp(usable(decay, 0.5f), 0.f, 1.f)) * 0.5f;
      const int burst = std::clamp(N / 2, 24, 512);
      for (int i = 0; i < burst; ++i) spawn(p, false, true, scale);
    }
  }

  FFResult draw(const zorp::HostTarget& host) {
    const std::uint32_t o = firstOwnIndex;
    const ovrak::ffgl::Viewport& vp = Viewport();
    if (live_ == 0 || vp.width == 0 || vp.height == 0) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.framebuffer);
      const GLfloat zero[4] = {0, 0, 0, 0};
      glClearBufferfv(GL_COLOR, 0, zero);
      return FF_SUCCESS;
    }
    zorp::gpupasses::Scope scope(host);
    accum_.ensure(int(vp.width), int(vp.height), GL_RGBA16F, scope);
    if (accum_.framebuffer() == 0 || !sprite_.usable() || resolve_.program() == 0) return FF_FAIL;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, accum_.framebuffer());
    const GLfloat zero[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, zero);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.framebuffer);

    const float sizeScale = std::exp2((own(o + 4) - 0.5f) * 3.f);
    const float toUnit = aspect_ > 0.f ? aspect_ : 1.f;
    for (int i = 0; i < live_; ++i) {
      const Particle& q = pool_[std::size_t(i)];
      staging_[std::size_t(i)] = {q.x / toUnit, q.y, q.vx, q.vy, q.size * sizeScale, q.life};
    }
    const ParticlePreset& p = preset();
    scope.drawInto(accum_, [&] {
      glBindBuffer(GL_ARRAY_BUFFER, instances_);
      glBufferData(GL_ARRAY_BUFFER, kParticlesMax * sizeof(ParticleInstance), nullptr, GL_STREAM_DRAW);
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(live_) * GLsizeiptr(sizeof(ParticleInstance)), staging_.data());
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      zorp::ScopedProgramUse use(sprite_.program());
      const auto at = [this](SpriteUniform u) { return spriteLocations_[std::size_t(u)]; };
      const std::array<float, 3> a = colorAValue(), b = colorBValue();
      glUniform1f(at(kAspect), toUnit);
      glUniform1f(at(kTrail), ownClamped(o + 5, 0.f, 1.f) * p.trail);
      glUniform3f(at(kColorA), a[0], a[1], a[2]);
      glUniform3f(at(kColorB), b[0], b[1], b[2]);
      glUniform1f(at(kAlphaA), alphaAValue());
      glUniform1f(at(kAlphaB), alphaBValue());
      glUniform1f(at(kMix), mixValue());
      glUniform1f(at(kIntensity), intensityValue());
      glUniform1f(at(kSoftness), p.softness);
      glUniform1f(at(kHollow), p.hollow);
      glUniform1f(at(kAdditive), p.additive);
      glUniform1f(at(kBrightness), brightnessValue());
      glBindVertexArray(vao_);
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, live_);
      glBindVertexArray(0);
      glDisable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ZERO);
    });
    scope.drawToHost([&] {
      zorp::ScopedProgramUse use(resolve_.program());
      resolve_.set1i("uAccum", 0);
      resolve_.set1f("uOpacity", opacityValue());
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, accum_.texture());
      resolve_.draw();
      glBindTexture(GL_TEXTURE_2D, 0);
    });
    return FF_SUCCESS;
  }

  zorp::ShaderProgram sprite_;
  std::array<GLint, std::size(kSpriteUniformNames)> spriteLocations_{};
  zorp::Pass resolve_;
  zorp::gpupasses::Target accum_;
  GLuint vao_ = 0, corners_ = 0, instances_ = 0;
  int live_ = 0;
  std::array<Particle, kParticlesMax> pool_{};
  std::array<ParticleInstance, kParticlesMax> staging_{};
  float credit_ = 0.f;
  zorp::nativehead::SourceTime simTime_;  // its phase stays 0
  std::uint32_t state_ = 0x4F504152u;
  float aspect_ = 1.f;
  float previousAspect_ = 0.f;
  bool primed_ = false;
};

PluginDescriptor gParticlesDescriptor(createPluginInstance<OvrakParticles>, "OV20", "Ovrak Particles",
                                      ovrak::ffgl::kTypeSource,
                                      "Rain, snow, dust, sparks and bubbles — Ovrak native source",
                                      "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
