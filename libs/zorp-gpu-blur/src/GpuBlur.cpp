#include "zorp/gpu/GpuBlur.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorp::gpublur {
namespace {

constexpr const char* kBlurChunk = R"glsl(
vec4 zbRead(sampler2D t, vec2 uv, vec2 maxUV, int edge) {
  if (edge == 1 && (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))) return vec4(0.0);
  vec2 logical = vec2(textureSize(t, 0)) * maxUV;
  vec2 h = 0.5 / max(logical, vec2(1.0));
  return texture(t, clamp(uv, h, 1.0 - h) * maxUV);
}
vec4 zbBlur1DEdge(sampler2D t, vec2 uv, vec2 dirTexel, int n, float offsets[7], float weights[7], vec2 maxUV, int edge) {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 7; ++i) {
    if (i >= n) break;
    sum += zbRead(t, uv + dirTexel * offsets[i], maxUV, edge) * weights[i];
  }
  return sum;
}
vec4 zbBlur1D(sampler2D t, vec2 uv, vec2 dirTexel, int n, float offsets[7], float weights[7]) {
  return zbBlur1DEdge(t, uv, dirTexel, n, offsets, weights, vec2(1.0), 0);
}
vec4 zbAlphaWeightedEdge(sampler2D t, vec2 uv, vec2 dirTexel, int n, float offsets[7], float weights[7], vec2 maxUV,
                         int edge) {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 7; ++i) {
    if (i >= n) break;
    vec4 s = zbRead(t, uv + dirTexel * offsets[i], maxUV, edge);
    sum += vec4(s.rgb * s.a, s.a) * weights[i];
  }
  return sum;
}
vec4 zbAlphaWeighted(sampler2D t, vec2 uv, vec2 dirTexel, int n, float offsets[7], float weights[7]) {
  return zbAlphaWeightedEdge(t, uv, dirTexel, n, offsets, weights, vec2(1.0), 0);
}
vec4 zbDownsample(sampler2D t, vec2 uv, vec2 srcTexel, int factor, vec2 maxUV, int edge, bool premultiply) {
  int f = max(factor, 1);
  if (f == 1) {
    vec4 s = zbRead(t, uv, maxUV, edge);
    return premultiply ? vec4(s.rgb * s.a, s.a) : s;
  }
  int h = f / 2;
  vec2 start = uv / srcTexel - float(h);
  vec4 sum = vec4(0.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < h; ++x) {
      vec4 s = zbRead(t, (start + vec2(float(2 * x + 1), float(2 * y + 1))) * srcTexel, maxUV, edge);
      if (premultiply) s.rgb *= s.a;
      sum += s;
    }
  }
  return sum / float(h * h);
}
vec4 zbUnpremultiply(vec4 p) { return p.a > 1e-5 ? vec4(p.rgb / p.a, p.a) : vec4(0.0); }
)glsl";

constexpr const char* kBlurMain = R"glsl(
uniform sampler2D uTex;
uniform vec2 uMaxUV;
uniform int uMode;
uniform vec2 uDir;
uniform int uN;
uniform float uOffsets[7];
uniform float uWeights[7];
uniform int uEdge;
uniform int uFactor;
uniform vec2 uSrcTexel;
uniform int uPremultiply;
in vec2 uv;
out vec4 fragColor;
void main() {
  if (uMode == 0) fragColor = zbDownsample(uTex, uv, uSrcTexel, uFactor, uMaxUV, uEdge, uPremultiply != 0);
  else if (uMode == 2) fragColor = zbAlphaWeightedEdge(uTex, uv, uDir, uN, uOffsets, uWeights, uMaxUV, uEdge);
  else fragColor = zbBlur1DEdge(uTex, uv, uDir, uN, uOffsets, uWeights, uMaxUV, uEdge);
}
)glsl";

}  // namespace

const char* blurGlslSource() { return kBlurChunk; }

BlurKernel BlurKernel::make(float sigma) {
  BlurKernel k;
  if (!(sigma > 0.001f)) {
    k.weights[0] = 1.f;
    return k;
  }
  const int R = std::clamp(int(std::ceil(3.f * sigma)), 1, 6);
  std::array<float, 8> w{};
  float sum = 0.f;
  for (int i = 0; i <= R; ++i) {
    w[std::size_t(i)] = std::exp(-float(i * i) / (2.f * sigma * sigma));
    sum += i == 0 ? w[0] : 2.f * w[std::size_t(i)];
  }
  std::array<float, 3> pairWeight{}, pairOffset{};
  const int b = (R + 1) / 2;
  for (int p = 0; p < b; ++p) {
    const int j = 2 * p + 1;
    const float wj = w[std::size_t(j)];
    const float wj1 = j + 1 <= R ? w[std::size_t(j + 1)] : 0.f;
    pairWeight[std::size_t(p)] = (wj + wj1) / sum;
    pairOffset[std::size_t(p)] = (float(j) * wj + float(j + 1) * wj1) / (wj + wj1);
  }
  k.n = 2 * b + 1;
  for (int p = 0; p < b; ++p) {
    k.offsets[std::size_t(b - 1 - p)] = -pairOffset[std::size_t(p)];
    k.weights[std::size_t(b - 1 - p)] = pairWeight[std::size_t(p)];
    k.offsets[std::size_t(b + 1 + p)] = pairOffset[std::size_t(p)];
    k.weights[std::size_t(b + 1 + p)] = pairWeight[std::size_t(p)];
  }
  k.weights[std::size_t(b)] = w[0] / sum;
  return k;
}

int factorFor(float radius, bool fine) {
  const int limit = fine ? 4 : 8;
  int f = 1;
  float threshold = 8.f;
  while (radius > threshold && f < limit) {
    f *= 2;
    threshold *= 2.f;
  }
  return f;
}

double achievedSigma(float radius, bool fine) {
  const int f = factorFor(radius, fine);
  const float e = std::max(radius, 0.f) / float(f);
  double kv = 0.0;
  if (e > 0.001f) {
    const int R = std::clamp(int(std::ceil(3.f * e)), 1, 6);
    double sw = 0.0, swk = 0.0;
    for (int k = -R; k <= R; ++k) {
      const float w = std::exp(-float(k * k) / (2.f * e * e));
      sw += w;
      swk += double(w) * k * k;
    }
    kv = swk / sw;
  }
  return std::sqrt(kv * f * f + (double(f) * f - 1.0) / 12.0);
}

std::pair<float, float> planStage(float x, bool fine) {
  const int limit = fine ? 4 : 8;
  std::pair<float, float> best{0.f, 0.f};
  for (int v = 1; v <= limit; v *= 2) {
    float lo = v == 1 ? 0.f : 4.f * float(v) + 0.001f;
    float hi = v == limit ? 32.f * float(v) : 8.f * float(v);
    if (achievedSigma(lo, fine) > x) continue;
    float r = hi;
    if (x < achievedSigma(hi, fine)) {
      for (int step = 0; step < 24; ++step) {
        const float mid = (lo + hi) / 2.f;
        if (x < achievedSigma(mid, fine)) hi = mid;
        else lo = mid;
      }
      r = lo;
    }
    const float s = float(achievedSigma(r, fine));
    if (s > best.second) best = {r, s};
  }
  return best;
}

bool Blur::ensureProgram() {
  if (ready_) return true;
  if (failed_) return false;
  const std::string text = std::string("#version 410 core\n") + kBlurChunk + kBlurMain;
  if (!pass_.build(text.c_str())) {
    pass_.release();
    failed_ = true;
    return false;
  }
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  ready_ = true;
  return true;
}

void Blur::pass(gpupasses::Target& dst, GLuint source, int mode, float dirX, float dirY, const BlurKernel& kernel,
                float maxU, float maxV, int edge, bool premultiply, float srcTexelX, float srcTexelY,
                gpupasses::Scope& scope) {
  scope.drawInto(dst, [&] {
    ScopedProgramUse use(pass_.program());
    ScopedTextureUnit unit(0);
    ffglex::Scoped2DTextureBinding bind(source);
    glBindSampler(0, sampler_);
    pass_.set1i("uTex", 0);
    pass_.set2f("uMaxUV", maxU, maxV);
    pass_.set1i("uMode", mode);
    pass_.set2f("uDir", dirX, dirY);
    pass_.set1i("uN", kernel.n);
    glUniform1fv(pass_.uniformLocation("uOffsets"), 7, kernel.offsets.data());
    glUniform1fv(pass_.uniformLocation("uWeights"), 7, kernel.weights.data());
    pass_.set1i("uEdge", edge);
    pass_.set1i("uFactor", factor_);
    pass_.set2f("uSrcTexel", srcTexelX, srcTexelY);
    pass_.set1i("uPremultiply", premultiply ? 1 : 0);
    pass_.draw();
    glBindSampler(0, 0);
  });
}

GLuint Blur::run(GLuint source, int width, int height, float radius, const BlurOptions& options,
                 gpupasses::Scope& scope) {
  if (source == 0 || width <= 0 || height <= 0 || !ensureProgram()) return 0;
  const float r = std::max(radius, 0.f);
  const int f = factorFor(r, options.fine);
  factor_ = f;
  levelWidth_ = std::max(1, (width + f - 1) / f);
  levelHeight_ = std::max(1, (height + f - 1) / f);
  a_.ensure(levelWidth_, levelHeight_, GL_RGBA8, scope);
  b_.ensure(levelWidth_, levelHeight_, GL_RGBA8, scope);
  if (a_.framebuffer() == 0 || b_.framebuffer() == 0) return 0;
  const BlurKernel kernel = BlurKernel::make(r / float(f));
  const BlurKernel identity = BlurKernel::make(0.f);
  bool pending = !options.premultiplied;
  const bool restoreBlend = !scope.host().known && glIsEnabled(GL_BLEND) == GL_TRUE;
  glDisable(GL_BLEND);

  GLuint src = source;
  float maxU = options.maxU, maxV = options.maxV;
  gpupasses::Target* first = &a_;
  gpupasses::Target* second = &b_;
  if (f >= 2) {
    pass(a_, src, 0, 0.f, 0.f, identity, maxU, maxV, options.edge, pending, 1.f / float(width), 1.f / float(height),
         scope);
    src = a_.texture();
    pending = false;
    maxU = maxV = 1.f;
    first = &b_;
    second = &a_;
  }
  GLuint result = 0;
  const int mode = 1 + (pending ? 1 : 0);
  if (options.directional) {
    const float theta = options.angleDegrees * 3.1415927f / 180.f;
    pass(*first, src, mode, std::cos(theta) / float(levelWidth_), std::sin(theta) / float(levelHeight_), kernel, maxU,
         maxV, options.edge, false, 0.f, 0.f, scope);
    result = first->texture();
  } else {
    pass(*first, src, mode, 1.f / float(levelWidth_), 0.f, kernel, maxU, maxV, options.edge, false, 0.f, 0.f, scope);
    pass(*second, first->texture(), 1, 0.f, 1.f / float(levelHeight_), kernel, 1.f, 1.f, options.edge, false, 0.f,
         0.f, scope);
    result = second->texture();
  }
  if (restoreBlend) glEnable(GL_BLEND);
  return result;
}

void Blur::release() {
  a_.release();
  b_.release();
  pass_.release();
  if (sampler_) glDeleteSamplers(1, &sampler_);
  sampler_ = 0;
  ready_ = failed_ = false;
  factor_ = 1;
  levelWidth_ = levelHeight_ = 0;
}

void BlurChain::makePlan(float sigma, bool fine) {
  double remaining = double(sigma) * sigma;
  double g = 1.0;
  count_ = kStages;
  for (int i = 0; i < kStages; ++i) {
    const auto [r, s] = planStage(float(std::sqrt(std::max(remaining, 0.0)) / g), fine);
    if (r <= 0.001f && i > 0) {
      count_ = i;
      break;
    }
    plan_[std::size_t(i)] = {r, s};
    remaining -= (double(s) * g) * (double(s) * g);
    g *= factorFor(r, fine);
    if (0.25 * g * g >= remaining) {
      count_ = i + 1;
      break;
    }
  }
  keySigma_ = sigma;
  keyFine_ = fine;
}

bool BlurChain::ensurePrograms() {
  for (Blur& b : stages_)
    if (!b.ensureProgram()) return false;
  return true;
}

GLuint BlurChain::run(GLuint source, int width, int height, float sigma, BlurOptions& options,
                      gpupasses::Scope& scope) {
  if (sigma != keySigma_ || options.fine != keyFine_) makePlan(sigma, options.fine);
  GLuint texture = source;
  for (int k = 0; k < count_; ++k) {
    Blur& stage = stages_[std::size_t(k)];
    texture = stage.run(texture, width, height, plan_[std::size_t(k)].first, options, scope);
    if (texture == 0) return 0;
    width = stage.levelWidth();
    height = stage.levelHeight();
    options.maxU = options.maxV = 1.f;
    options.premultiplied = true;
  }
  return count_ > 0 ? texture : 0;
}

void BlurChain::release() {
  for (Blur& b : stages_) b.release();
  count_ = 0;
  keySigma_ = -1.f;
}

}  // namespace zorp::gpublur
