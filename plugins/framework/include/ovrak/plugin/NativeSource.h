#pragma once
// The layer under every source: the shared head (speed, phase, two colours,
// mix, intensity, flash with decay) and tail (brightness, opacity), their
// values, the flash envelope, the speed rate the sources integrate, and the
// one-pass frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "ovrak/plugin/GpuPasses.h"
#include "ovrak/plugin/NativeHead.h"

namespace zorp::nativehead {

struct SourceConfig {
  bool hasPhase = false;
  bool hasColorMix = false;
  bool hasFlash = false;
  float speed = 0.f;
  float intensity = 1.f;
  std::array<float, 3> colorA{1.f, 1.f, 1.f};
  std::array<float, 3> colorB{0.f, 0.f, 0.f};
  float alphaA = 1.f;
  float alphaB = 1.f;
  float colorMix = 0.f;
  float decay = 0.25f;
};

// A source's fragment text: the version line of `body`, the chunk texts, the
// declarations of the head's uniforms, `uv` and `fragColor`, then the rest of `body`.
std::string sourceFragmentText(const char* body, std::initializer_list<const char*> chunks);

// The suite's CPU generator: a 32-bit linear congruential step, started at 0x9E3779B9.
struct SourceLcg {
  std::uint32_t state = 0x9E3779B9u;
  std::uint32_t step() { return state = state * 1664525u + 1013904223u; }
};

// A field's seed, re-dealt by a flash: one step, then (state >> 8) x 2^-18, in [0, 64).
struct FlashSeed {
  SourceLcg lcg;
  float seed = 0.f;
  void next() { seed = float(lcg.step() >> 8) * 0x1p-18f; }
};

// One animated quantity of a source.
struct SourceTime {
  double accumulated = 0.0;
  double phase = 0.0;
  double sum() const { return accumulated + phase; }
  double fraction() const;
};

class NativeSource : public NativePlugin {
 public:
  static constexpr std::uint32_t kMaxOwn = 32;

  explicit NativeSource(const SourceConfig& config);

  FFResult SetFloatValue(std::uint32_t i, float x) override;
  float FloatValue(std::uint32_t i) override;

  // "Speed" as a signed rate: 0 stops, else 2^(8|speed| - 3) (1/8 … 32).
  float speedRate() const;
  void advance(SourceTime& time, double unitsPerSecond) const;
  void updateFlash();

  float flashValue = 0.f;
  bool flashFired = false;
  FrameClock clock;

 protected:
  // The head and tail parameters; FF_FAIL for an index that is none of them.
  FFResult setCommonFloatValue(std::uint32_t i, float x);
  // Whether `i` is a head or tail index; its value in `out`.
  bool commonFloatValue(std::uint32_t i, float& out) const;

  // The plug-in's own parameters, declared from `firstOwnIndex` on.
  void declareOwn(const NativeParam* table, std::size_t rows);
  void declareTail();
  // An own parameter's stored value by its index; a value that is not finite reads as its default.
  float own(std::uint32_t i) const;
  float ownClamped(std::uint32_t i, float lo, float hi) const;
  // An option rounded (halves away from zero) and held to 0..hi.
  int ownOption(std::uint32_t i, int hi) const;

  // The head and tail uniforms every source shares, with the program in use.
  void setHeadUniforms(Pass& pass) const;

  // Head values as used: a NaN reads as the declared default, infinities are held finite.
  float phaseValue() const;
  std::array<float, 3> colorAValue() const;
  std::array<float, 3> colorBValue() const;
  float alphaAValue() const { return usable(alphaA, config_.alphaA); }
  float alphaBValue() const { return usable(alphaB, config_.alphaB); }
  float mixValue() const { return usable(colorMix, config_.colorMix); }
  float intensityValue() const { return usable(intensity, config_.intensity); }
  float brightnessValue() const { return usable(brightness, 1.f); }
  float opacityValue() const { return usable(opacity, 1.f); }
  static float usable(float x, float fallback);

  // Stored exactly as the host sent them.
  float speed = 0.f;
  float phase = 0.f;
  std::array<float, 3> colorA{};
  std::array<float, 3> colorB{};
  float alphaA = 1.f;
  float alphaB = 1.f;
  float colorMix = 0.f;
  float intensity = 1.f;
  float decay = 0.25f;
  float brightness = 1.f;
  float opacity = 1.f;

  int speedIndex = -1, phaseIndex = -1, colorAIndex = -1, colorBIndex = -1, alphaAIndex = -1, alphaBIndex = -1,
      mixIndex = -1, intensityIndex = -1, flashIndex = -1, decayIndex = -1, brightnessIndex = -1,
      opacityIndex = -1;
  std::uint32_t firstOwnIndex = 0;

 private:
  SourceConfig config_;
  float envelope_ = 0.f;
  std::atomic<std::uint8_t> pressLatch_{0};
  bool held_ = false;
  std::uint32_t ownCount_ = 0;
  std::array<float, kMaxOwn> ownValues_{};
  std::array<float, kMaxOwn> ownDefaults_{};
};

// A source of one program: declares its own table and the tail, logs its
// creation, builds its pass in StartGL (failing the instance when it does not
// build) and frees it in StopGL.
class SinglePassSource : public NativeSource {
 public:
  // `fragment` lives as long as the library (a function's static); `created` is the log line.
  SinglePassSource(const SourceConfig& config, const NativeParam* table, std::size_t rows,
                   const std::string& fragment, const char* created);
  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override;
  FFResult StopGL() override;

 protected:
  // One frame: clock, flash, then `own(pass)` with the program in use (the plug-in's
  // clocks and uniforms) after the head and tail uniforms, then the quad.
  template <class Own>
  FFResult drawFrame(Own&& ownStep) {
    clock.update(HostTime(), Bpm(), BarPhase());
    updateFlash();
    if (pass_.program() == 0) return FF_FAIL;
    ScopedProgramUse use(pass_.program());
    setHeadUniforms(pass_);
    ownStep(pass_);
    pass_.draw();
    return FF_SUCCESS;
  }

  // Viewport height, or 1 for an empty one; aspect width / height (1 without height).
  float viewportHeight() const { return viewport_.height > 0 ? float(viewport_.height) : 1.f; }

  Pass pass_;

 private:
  const std::string& fragment_;
};

}  // namespace zorp::nativehead
