#pragma once
// The blur of the effect plug-ins: the blur GLSL chunk (zb...), a Gaussian
// turned into at most seven bilinear taps, one stage (optional box downsample,
// then one directional or two separable passes) and a chain of stages planned
// so their variances add up to the asked sigma. GL thread of the host's call.
#include <array>
#include <utility>

#include "ovrak/plugin/GpuPasses.h"

namespace zorp::gpublur {

const char* blurGlslSource();

struct BlurKernel {
  int n = 1;
  std::array<float, 7> offsets{};
  std::array<float, 7> weights{};

  static BlurKernel make(float sigma);
};

struct BlurOptions {
  bool fine = false;
  int edge = 0;  // 0 clamp, 1 transparent
  bool premultiplied = false;
  bool directional = false;
  float angleDegrees = 0.f;
  float maxU = 1.f;
  float maxV = 1.f;
};

// Downsample factor for a radius in source pixels: 1, 2, 4 or 8 (4 at most when fine).
int factorFor(float radius, bool fine);
// Sigma one stage achieves for a request radius, in its input pixels.
double achievedSigma(float radius, bool fine);
// The request whose achieved sigma comes closest to `sigma` from below: (radius, achieved).
std::pair<float, float> planStage(float sigma, bool fine);

class Blur {
 public:
  Blur() = default;
  Blur(const Blur&) = delete;
  Blur& operator=(const Blur&) = delete;

  bool ensureProgram();
  // Blurred level texture (premultiplied alpha), or 0.
  GLuint run(GLuint source, int width, int height, float radius, const BlurOptions& options,
             gpupasses::Scope& scope);
  void pass(gpupasses::Target& dst, GLuint source, int mode, float dirX, float dirY, const BlurKernel& kernel,
            float maxU, float maxV, int edge, bool premultiply, float srcTexelX, float srcTexelY,
            gpupasses::Scope& scope);
  void release();

  int factor() const { return factor_; }
  int levelWidth() const { return levelWidth_; }
  int levelHeight() const { return levelHeight_; }

 private:
  gpupasses::Target a_, b_;
  Pass pass_;
  GLuint sampler_ = 0;
  bool ready_ = false;
  bool failed_ = false;
  int factor_ = 1;
  int levelWidth_ = 0;
  int levelHeight_ = 0;
};

class BlurChain {
 public:
  static constexpr int kStages = 6;

  // The last stage's level texture (premultiplied), or 0; `options` leaves as the
  // last stage saw it (maxUV 1, premultiplied).
  GLuint run(GLuint source, int width, int height, float sigma, BlurOptions& options, gpupasses::Scope& scope);
  bool ensurePrograms();
  void release();

  int plannedStages() const { return count_; }
  std::pair<float, float> plannedStage(int i) const { return plan_[std::size_t(i)]; }

 private:
  void makePlan(float sigma, bool fine);

  std::array<Blur, kStages> stages_;
  std::array<std::pair<float, float>, kStages> plan_{};
  int count_ = 0;
  float keySigma_ = -1.f;
  bool keyFine_ = false;
};

}  // namespace zorp::gpublur
