// Branching lightning strikes over a dim ground. A strike is built on the CPU
// once, when it fires (midpoint displacement, up to seven branches, a ribbon
// of triangles), then drawn from its own buffer for the rest of its short life
// as light into an RGBA16F target, which the ground pass adds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr int kBoltSlots = 8;
constexpr int kBoltPoints = 200;
constexpr int kBoltVertices = 512;
constexpr float kBoltHalfWidth = 0.12f;

struct BoltVertex {
  float x, y, distance, intensity;
};
static_assert(sizeof(BoltVertex) == 16);

constexpr const char* kBoltVertex = R"(#version 410 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aData;
uniform float uAspect;
out float dCore;
out float inten;
void main() {
  dCore = aData.x;
  inten = aData.y;
  gl_Position = vec4(aPos.x / max(uAspect, 0.0001), aPos.y, 0.0, 1.0);
}
)";

constexpr const char* kBoltFragment = R"(#version 410 core
uniform float uCore;
uniform float uGlow;
uniform float uHalfWidth;
uniform float uFlicker;
uniform float uWeight;
uniform vec3 uColorA;
uniform float uAlphaA;
uniform float uBrightness;
in float dCore;
in float inten;
out vec4 fragColor;
void main() {
  float d = abs(dCore);
  float aa = max(fwidth(d), 0.00001);
  float core = 1.0 - smoothstep(uCore - aa, uCore + aa, d);
  // The halo reaches zero at the ribbon's edge, so the ribbon never shows.
  float g = max(uGlow, 0.0001);
  float edge = exp(-uHalfWidth / g);
  float halo = max((exp(-d / g) - edge) / max(1.0 - edge, 0.0001), 0.0);
  float energy = (core * uFlicker + halo * 0.6) * inten * uWeight;
  vec3 hot = zcToSrgb(mix(zcToLinear(uColorA), vec3(1.0), 0.85));
  vec3 colour = zcPalette(uColorA, hot, core, 0.5);
  fragColor = zcPremul(zcTail(colour, uBrightness, uAlphaA * clamp(energy, 0.0, 1.0)));
}
)";

constexpr const char* kLightningField = R"(#version 410 core
uniform float uSimmer;
uniform sampler2D uBolts;
uniform float uHasBolts;
void main() {
  float centre = 1.0 - 0.45 * length(uv - vec2(0.5));
  vec3 lin = zcToLinear(uColorB) + zcToLinear(uColorA) * (uAlphaA * uSimmer * centre);
  vec3 colour = zcToSrgb(lin) + zcDither(gl_FragCoord.xy);
  vec4 ground = zcTail(colour, uBrightness, uAlphaB);
  vec4 bolts = uHasBolts > 0.5 ? texture(uBolts, uv) : vec4(0.0);
  fragColor = zcOpacity(zcAddLight(bolts, ground), uOpacity);
}
)";

constexpr const char* kLightningEndpoints[] = {"Top to Bottom", "Center Out", "Random Edges"};

constexpr NativeParam kLightningParams[] = {
    {"Auto Rate", ovrak::ffgl::kParamStandard, 0.25f},  {"Branchiness", ovrak::ffgl::kParamStandard, 0.35f},
    {"Jaggedness", ovrak::ffgl::kParamStandard, 0.45f}, {"Thickness", ovrak::ffgl::kParamStandard, 0.3f},
    {"Glow", ovrak::ffgl::kParamStandard, 0.45f},
    {"Endpoints", ovrak::ffgl::kParamOption, 0.f, 0.f, 2.f, nullptr, kLightningEndpoints, 3},
};

const std::string& boltFragmentText() {
  static const std::string text = zorp::injectChunk(kBoltFragment, zorp::gpucolor::colorGlslSource());
  return text;
}
const std::string& lightningFieldText() {
  static const std::string text =
      zorp::nativehead::sourceFragmentText(kLightningField, {zorp::gpucolor::colorGlslSource()});
  return text;
}

constexpr zorp::nativehead::SourceConfig kLightningConfig{.hasPhase = true,
                                                          .hasFlash = true,
                                                          .colorA = {0.55f, 0.78f, 1.f},
                                                          .colorB = {0.02f, 0.02f, 0.07f},
                                                          .colorMix = 0.5f,
                                                          .decay = 0.35f};

struct BoltPoint {
  float x = 0.f, y = 0.f;
};

class OvrakLightning final : public zorp::nativehead::NativeSource {
 public:
  OvrakLightning() : NativeSource(kLightningConfig) {
    declareOwn(kLightningParams, std::size(kLightningParams));
    declareTail();
    zorp::nativehead::logLine("Created Ovrak Lightning plugin (native)");
  }

  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override {
    if (!field_.build(lightningFieldText().c_str()) ||
        !bolt_.compile(kBoltVertex, boltFragmentText().c_str())) {
      StopGL();
      return FF_FAIL;
    }
    for (std::size_t i = 0; i < std::size(kBoltUniformNames); ++i)
      boltLocations_[i] = glGetUniformLocation(bolt_.program(), kBoltUniformNames[i]);
    glGenVertexArrays(kBoltSlots, vaos_.data());
    glGenBuffers(kBoltSlots, vbos_.data());
    for (int s = 0; s < kBoltSlots; ++s) {
      glBindVertexArray(vaos_[std::size_t(s)]);
      glBindBuffer(GL_ARRAY_BUFFER, vbos_[std::size_t(s)]);
      glBufferData(GL_ARRAY_BUFFER, kBoltVertices * sizeof(BoltVertex), nullptr, GL_DYNAMIC_DRAW);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(BoltVertex), nullptr);
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(BoltVertex), reinterpret_cast<const void*>(8));
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return NativeSource::StartGL(viewport);
  }

  FFResult StopGL() override {
    field_.release();
    bolt_.release();
    bolts_.release();
    if (vbos_[0]) glDeleteBuffers(kBoltSlots, vbos_.data());
    if (vaos_[0]) glDeleteVertexArrays(kBoltSlots, vaos_.data());
    vbos_.fill(0);
    vaos_.fill(0);
    slots_.fill({});
    nextSlot_ = 0;
    primed_ = false;
    return FF_SUCCESS;
  }

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    clock.update(HostTime(), Bpm(), BarPhase());
    updateFlash();
    const zorp::HostTarget host = hostTarget(pGL);
    step();
    draw(host);
    restoreHostTarget(host);
    return FF_SUCCESS;
  }

 private:
  struct Slot {
    std::int32_t count = 0;
    float age = 0.f;
  };

  static constexpr const char* kBoltUniformNames[] = {"uCore",  "uGlow",   "uHalfWidth", "uFlicker", "uAspect",
                                                      "uColorA", "uAlphaA", "uBrightness", "uWeight"};
  enum BoltUniform { kCore, kGlow, kHalfWidth, kFlicker, kAspect, kColorA, kAlphaA, kBrightness, kWeight };

  float draw01() {
    return float(strikes_.step() >> 8) * 0x1p-24f;
  }

  void step() {
    const std::uint32_t o = firstOwnIndex;
    const double dt = clock.dt;
    const double life = 0.12 * std::exp2(4.0 * std::clamp(double(usable(decay, 0.35f)), 0.0, 1.0));
    for (Slot& s : slots_) {
      if (s.count <= 0) continue;
      s.age += float(dt / life);
      if (s.age >= 1.f) s.count = 0;
    }
    const float rate = speedRate();
    const double autoRate = 2.0 * double(ownClamped(o, 0.f, 1.f));
    const double previous = autoFire_.sum();
    advance(autoFire_, autoRate);
    const float aspect = AspectRatio();
    if (!primed_) {
      primed_ = true;
      if (autoRate > 0) slots_[std::size_t(fireStrike(aspect))].age = 0.45f;
    }
    const double owed = std::floor(autoFire_.sum()) - std::floor(previous);
    const int n = std::isfinite(owed) ? int(std::clamp(owed, 0.0, 2.0)) : 0;
    for (int i = 0; i < n; ++i) fireStrike(aspect);
    if (flashFired) fireStrike(aspect);
    flicker_ += double(rate) * 15.0 * dt;
  }

  void draw(const zorp::HostTarget& host) {
    const std::uint32_t o = firstOwnIndex;
    const float I = std::max(intensityValue(), 0.f);
    std::array<float, kBoltSlots> weights{};
    bool visible = false;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      if (slots_[s].count < 1) continue;
      weights[s] = std::exp(-4.6f * slots_[s].age) * I;
      visible = visible || weights[s] >= 0.004f;
    }
    zorp::gpupasses::Scope scope(host);
    const ovrak::ffgl::Viewport& vp = Viewport();
    if (vp.width > 0 && vp.height > 0) bolts_.ensure(int(vp.width), int(vp.height), GL_RGBA16F, scope);
    const bool boltsPass = visible && bolts_.framebuffer() != 0 && bolt_.usable();
    if (boltsPass) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bolts_.framebuffer());
      const GLfloat zero[4] = {0, 0, 0, 0};
      glClearBufferfv(GL_COLOR, 0, zero);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.framebuffer);
      scope.drawInto(bolts_, [&] {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        zorp::ScopedProgramUse use(bolt_.program());
        const auto at = [this](BoltUniform u) { return boltLocations_[std::size_t(u)]; };
        const std::array<float, 3> a = colorAValue();
        const double fl = flicker_ - std::floor(flicker_);
        glUniform1f(at(kCore), 0.0015f + 0.0165f * ownClamped(o + 3, 0.f, 1.f));
        glUniform1f(at(kGlow), 0.004f + 0.051f * ownClamped(o + 4, 0.f, 1.f));
        glUniform1f(at(kHalfWidth), kBoltHalfWidth);
        glUniform1f(at(kFlicker), fl < 0.5 ? 1.f : 0.72f);
        glUniform1f(at(kAspect), AspectRatio());
        glUniform3f(at(kColorA), a[0], a[1], a[2]);
        glUniform1f(at(kAlphaA), alphaAValue());
        glUniform1f(at(kBrightness), brightnessValue());
        for (std::size_t s = 0; s < slots_.size(); ++s) {
          if (slots_[s].count == 0 || weights[s] < 0.004f) continue;
          glUniform1f(at(kWeight), weights[s]);
          glBindVertexArray(vaos_[s]);
          glDrawArrays(GL_TRIANGLE_STRIP, 0, slots_[s].count);
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
      });
    }
    scope.drawToHost([&] {
      if (field_.program() == 0) return;
      zorp::ScopedProgramUse use(field_.program());
      setHeadUniforms(field_);
      field_.set1f("uSimmer", 0.08f * I);
      field_.set1f("uHasBolts", boltsPass ? 1.f : 0.f);
      field_.set1i("uBolts", 0);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, bolts_.texture());
      field_.draw();
      glBindTexture(GL_TEXTURE_2D, 0);
    });
  }

  // Returns the slot it filled.
  int fireStrike(float aspect) {
    const std::uint32_t o = firstOwnIndex;
    const double bars = std::fmod(clock.bars, 65536.0);
    const auto k = std::uint32_t(std::int64_t(std::trunc((std::isfinite(bars) ? bars : 0.0) * 8192.0)));
    strikes_.state -= k * 1640531535u;
    const int mode = ownOption(o + 5, 2);
    const float J = 0.28f * ownClamped(o + 2, 0.f, 1.f);
    const float B = ownClamped(o + 1, 0.f, 1.f);
    BoltPoint S, E;
    pickEndpoints(mode, aspect, S, E);
    const float L = std::hypot(E.x - S.x, E.y - S.y);
    const int m = displaceMidpoints(0, S, E, 6, J * L);
    int v = appendRibbon(0, 0, m, 1.f, false);
    const int c = std::max(m / 9, 1);
    int used = m, made = 0;
    for (int e = c; e < m - c && made < 7; e += c) {
      if (draw01() > B) continue;
      if (used + 17 > kBoltPoints) break;
      const float tx = points_[std::size_t(e + 1)].x - points_[std::size_t(e - 1)].x;
      const float ty = points_[std::size_t(e + 1)].y - points_[std::size_t(e - 1)].y;
      const float tl = std::hypot(tx, ty);
      if (tl < 1e-6f) continue;
      const float side = draw01() < 0.5f ? 1.f : -1.f;
      const float angle = side * (0.35f + 0.58f * draw01());
      const float u3 = draw01();
      const float ux = tx / tl, uy = ty / tl;
      const float dx = ux * std::cos(angle) - uy * std::sin(angle), dy = ux * std::sin(angle) + uy * std::cos(angle);
      const float N = ((1.f - float(e) / float(m - 1)) * 0.6f + 0.4f) * (0.18f + 0.3f * u3) * L;
      const BoltPoint from = points_[std::size_t(e)];
      const int n = displaceMidpoints(used, from, {from.x + dx * N, from.y + dy * N}, 4, N * J * 0.6f);
      v = appendRibbon(v, used, n, 0.6f, true);
      used += n;
      ++made;
    }
    const int slot = nextSlot_;
    nextSlot_ = (slot + 1) % kBoltSlots;
    if (vbos_[std::size_t(slot)] != 0) {
      glBindBuffer(GL_ARRAY_BUFFER, vbos_[std::size_t(slot)]);
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(v) * GLsizeiptr(sizeof(BoltVertex)), staging_.data());
      glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    slots_[std::size_t(slot)] = {v, 0.f};
    return slot;
  }

  void pickEndpoints(int mode, float a, BoltPoint& S, BoltPoint& E) {
    if (mode == 1) {
      const float theta = 6.2831855f * draw01();
      const float r = std::min(1.f / std::max(std::fabs(std::sin(theta)), 0.001f),
                               a / std::max(std::fabs(std::cos(theta)), 0.001f));
      S = {0.f, 0.f};
      E = {1.1f * r * std::cos(theta), 1.1f * r * std::sin(theta)};
    } else if (mode == 2) {
      const float u0 = draw01(), u1 = draw01();
      S = edgePoint(u0, a);
      E = edgePoint(u0 + 0.3f + 0.4f * u1, a);
    } else {
      const float u0 = draw01();
      S = {(2.f * u0 - 1.f) * a * 0.7f, 1.05f};
      const float u1 = draw01();
      E = {S.x + (2.f * u1 - 1.f) * a * 0.5f, -1.05f};
    }
  }

  // Clockwise round the frame from its top-left corner.
  static BoltPoint edgePoint(float p, float a) {
    float s = (p - std::floor(p)) * (4.f * a + 4.f);
    if (s < 2.f * a) return {s - a, 1.f};
    s -= 2.f * a;
    if (s < 2.f) return {a, 1.f - s};
    s -= 2.f;
    if (s < 2.f * a) return {a - s, -1.f};
    return {-a, s - 2.f * a - 1.f};
  }

  int displaceMidpoints(int p0, BoltPoint S, BoltPoint E, int levels, float A) {
    points_[std::size_t(p0)] = S;
    points_[std::size_t(p0 + 1)] = E;
    int count = 2;
    for (int level = 0; level < levels; ++level) {
      const int grown = 2 * count - 1;
      if (p0 + grown > kBoltPoints) return count;
      for (int i = count - 1; i >= 1; --i) points_[std::size_t(p0 + 2 * i)] = points_[std::size_t(p0 + i)];
      for (int j = 1; j < grown; j += 2) {
        const BoltPoint a = points_[std::size_t(p0 + j - 1)], b = points_[std::size_t(p0 + j + 1)];
        const float dx = b.x - a.x, dy = b.y - a.y, h = std::hypot(dx, dy);
        const float nx = h > 1e-6f ? -dy / h : 0.f, ny = h > 1e-6f ? dx / h : 0.f;
        const float off = (2.f * draw01() - 1.f) * A;
        points_[std::size_t(p0 + j)] = {(a.x + b.x) * 0.5f + off * nx, (a.y + b.y) * 0.5f + off * ny};
      }
      A *= 0.55f;
      count = grown;
    }
    return count;
  }

  int appendRibbon(int v, int p0, int n, float w, bool taper) {
    for (int i = 0; i < n; ++i) {
      if (v > kBoltVertices - 4) break;
      const BoltPoint next = points_[std::size_t(p0 + std::min(i + 1, n - 1))];
      const BoltPoint prev = points_[std::size_t(p0 + std::max(i - 1, 0))];
      const float tx = next.x - prev.x, ty = next.y - prev.y, h = std::hypot(tx, ty);
      const float ox = h > 1e-6f ? kBoltHalfWidth * -ty / h : 0.f;
      const float oy = h > 1e-6f ? kBoltHalfWidth * tx / h : kBoltHalfWidth;
      float inten = w;
      if (taper && n > 1) {
        const float t = float(i) / float(n - 1);
        if (t > 0.75f) {
          const float f = 1.f - (t - 0.75f) * 4.f;
          inten = w * f * f;
        }
      }
      const BoltPoint p = points_[std::size_t(p0 + i)];
      const BoltVertex left{p.x + ox, p.y + oy, kBoltHalfWidth, inten};
      // A strip that follows another joins it through triangles of no area.
      if (i == 0 && v > 0) {
        staging_[std::size_t(v)] = staging_[std::size_t(v - 1)];
        ++v;
        staging_[std::size_t(v++)] = left;
      }
      staging_[std::size_t(v++)] = left;
      staging_[std::size_t(v++)] = {p.x - ox, p.y - oy, -kBoltHalfWidth, inten};
    }
    return v;
  }

  zorp::Pass field_;
  zorp::ShaderProgram bolt_;
  std::array<GLint, std::size(kBoltUniformNames)> boltLocations_{};
  zorp::gpupasses::Target bolts_;
  std::array<GLuint, kBoltSlots> vaos_{};
  std::array<GLuint, kBoltSlots> vbos_{};
  std::array<Slot, kBoltSlots> slots_{};
  int nextSlot_ = 0;
  bool primed_ = false;
  zorp::nativehead::SourceTime autoFire_;
  double flicker_ = 0.0;  // the flicker time; its phase stays 0
  zorp::nativehead::SourceLcg strikes_;
  std::array<BoltPoint, kBoltPoints> points_{};
  std::array<BoltVertex, kBoltVertices> staging_{};
};

PluginDescriptor gLightningDescriptor(createPluginInstance<OvrakLightning>, "OV21", "Ovrak Lightning",
                                      ovrak::ffgl::kTypeSource,
                                      "Branchy glowing bolts, pad-fired or auto — Ovrak native source",
                                      "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
