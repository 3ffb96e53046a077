// Blocks, dots or hexagons on a stretchable, turnable grid; each cell shows the
// texel at its centre or the picture averaged over it from a mipmapped copy.
#include <algorithm>
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuRemap.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kPixelateShapes[] = {"Square", "Round", "Hex"};
constexpr const char* kPixelateSampling[] = {"Point", "Average"};
constexpr NativeParam kPixelateParams[] = {
    {"Cells", 10, 64.f, 1.f, 512.f, "Grid"},
    {"Aspect", 10, 0.f, -1.f, 1.f, "Grid"},
    {"Shape", 11, 0.f, 0.f, 1.f, "Cell", kPixelateShapes, 3},
    {"Sampling", 11, 1.f, 0.f, 1.f, "Cell", kPixelateSampling, 2},
    {"Dot Size", 10, 1.f, 0.f, 1.f, "Cell"},
    {"Angle", 10, 0.f, -180.f, 180.f, "Grid"},
};

constexpr const char* kPixelateFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform sampler2D MipTexture;
uniform vec2 MaxUV;
uniform int uHwWrap;
uniform float uAspect;
uniform vec2 uCellSize;
uniform mat2 uRot;
uniform int uShape;
uniform int uAverage;
uniform float uDot;
uniform float uLod;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec2 corner = vec2(0.5 * uAspect, 0.5);
  vec2 p = uRot * zrCanvas(uv, uAspect) + corner;
  vec2 centre;
  float coverage = 1.0;
  if (uShape == 2) {
    vec2 n = p / uCellSize;
    vec2 lattice = vec2(1.0, 1.7320508075688772);
    vec2 a = mod(n, lattice) - lattice / 2.0;
    vec2 b = mod(n - lattice / 2.0, lattice) - lattice / 2.0;
    vec2 g = dot(a, a) < dot(b, b) ? a : b;
    centre = (n - g) * uCellSize;
    if (uDot < 0.999) {
      float d = max(abs(g.x), abs(g.x) * 0.5 + abs(g.y) * 0.5 * 1.7320508075688772);
      coverage = uDot <= 0.0 ? 0.0 : clamp((0.5 * uDot - d) / max(fwidth(d), 0.000001) + 0.5, 0.0, 1.0);
    }
  } else {
    vec4 cell = zrCell(p, uCellSize);
    centre = (cell.xy + 0.5) * uCellSize;
    if (uShape == 1) {
      float d = length((cell.zw - 0.5) * uCellSize);
      float r = 0.5 * uDot * min(uCellSize.x, uCellSize.y);
      coverage = uDot <= 0.0 ? 0.0 : clamp((r - d) / max(fwidth(d), 0.000001) + 0.5, 0.0, 1.0);
    }
  }
  vec2 s = zrUv(transpose(uRot) * (centre - corner), uAspect);
  vec4 c = uAverage == 1 ? textureLod(MipTexture, clamp(s, 0.0, 1.0), uLod)
                         : zrSample(InputTexture, s, MaxUV, 1, uHwWrap);
  fragColor = vec4(c.rgb, c.a * coverage);
}
)";

float pixelateMipLevel(int w, int h, float n) {
  if (w < 1 || h < 1) return 0.f;
  const float texelsPerCell = float(w) / std::max(n, 0.000001f);
  const float level = std::log2(std::max(1.f, texelsPerCell));
  return std::clamp(level, 0.f, std::floor(std::log2(float(std::max(w, h)))));
}

// One mip level made from a finer one: each output texel is the mean of its
// factor x factor block, read as bilinear taps on the shared corners of 2 x 2 texels.
constexpr const char* kPixelateReduceFragment = R"(#version 410 core
uniform sampler2D uSrc;
uniform vec2 uTexel;
uniform vec2 uLast;
uniform int uTaps;
out vec4 fragColor;
void main() {
  vec2 base = floor(gl_FragCoord.xy) * float(2 * uTaps);
  vec4 sum = vec4(0.0);
  for (int j = 0; j < uTaps; ++j)
    for (int i = 0; i < uTaps; ++i) {
      vec2 p = min(base + vec2(float(2 * i + 1), float(2 * j + 1)), uLast);
      sum += textureLod(uSrc, p * uTexel, 0.0);
    }
  fragColor = sum / float(uTaps * uTaps);
}
)";

int pixelateLevelSize(int size, int level) { return std::max(1, size >> level); }

// The input's box-filtered mip chain, averaged reads come from. Only the two
// levels a frame reads are made, each straight from the input or a finer level in
// steps of at most eight texels a side, so a frame reads its input once and draws
// few fragments; level 0 is copied only when the draw reads it.
class MipCopy {
 public:
  // The levels around `lod` refreshed from the source picture; false when that
  // cannot be done (the frame then samples points).
  bool update(const ovrak::ffgl::Texture& in, GLuint linearClamp, float lod, const zorp::HostTarget& host,
              GLenum format) {
    const GLuint source = in.handle;
    const int width = int(in.width), height = int(in.height);
    if (source == 0 || width <= 0 || height <= 0) return false;
    // No clear: each level a frame reads is drawn whole by that frame first.
    if (target_.ensureToOverwrite(width, height, format)) allocateLevels();
    if (target_.framebuffer() == 0) return false;
    if (readFbo_ == 0) {
      glGenFramebuffers(1, &readFbo_);
      lastSource_ = 0;
      if (readFbo_ == 0) return false;
    }
    if (levelFbo_ == 0) glGenFramebuffers(1, &levelFbo_);
    if (levelFbo_ == 0 || !buildReduce()) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    if (source != lastSource_ || width != lastWidth_ || height != lastHeight_) {
      complete_ = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      lastSource_ = source;
      lastWidth_ = width;
      lastHeight_ = height;
    }
    const int first = int(lod), second = std::min(first + 1, maxLevel_);
    if (complete_ && first == 0) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.framebuffer());
      glBlitFramebuffer(0, 0, width, height, 0, 0, target_.width(), target_.height(), GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
    if (!complete_) return false;
    glDisable(GL_BLEND);
    zorp::ScopedProgramUse use(reduce_.program());
    reduce_.set1i("uSrc", 0);
    glActiveTexture(GL_TEXTURE0);
    // Up to the first level read, from the input or the level last made.
    int made = 0;
    glBindSampler(0, linearClamp);
    if (first > 0) {
      glBindTexture(GL_TEXTURE_2D, source);
      made = std::min(first, kStepLevels);
      reduceInto(made, made, std::max(int(in.hardwareWidth), width), std::max(int(in.hardwareHeight), height), width,
                 height);
    }
    glBindTexture(GL_TEXTURE_2D, target_.texture());
    while (made < second) {
      const int to = made < first ? std::min(first, made + kStepLevels) : second;
      // Only the finer level is visible to the pass, so it never reads what it writes.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, made);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, made);
      const int w = pixelateLevelSize(width, made), h = pixelateLevelSize(height, made);
      reduceInto(to, to - made, w, h, w, h);
      made = to;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
    glViewport(host.x, host.y, host.width, host.height);
    return true;
  }
  void release() {
    target_.release();
    reduce_.release();
    if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
    if (levelFbo_) glDeleteFramebuffers(1, &levelFbo_);
    readFbo_ = levelFbo_ = 0;
    lastSource_ = 0;
    lastWidth_ = lastHeight_ = 0;
    maxLevel_ = 0;
  }
  const zorp::gpupasses::Target& target() const { return target_; }

 private:
  static constexpr int kStepLevels = 3;

  // The target holds the whole chain, so any two levels can be made alone.
  void allocateLevels() {
    maxLevel_ = std::max(0, target_.levelCount() - 1);
    glBindTexture(GL_TEXTURE_2D, target_.texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  bool buildReduce() {
    if (reduce_.program()) return true;
    return reduce_.build(kPixelateReduceFragment);
  }
  // Draws level `level` of the copy from the bound texture, whose picture is
  // srcW x srcH texels of a texW x texH store, `levels` finer.
  void reduceInto(int level, int levels, int texW, int texH, int srcW, int srcH) {
    glBindFramebuffer(GL_FRAMEBUFFER, levelFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_.texture(), level);
    glViewport(0, 0, pixelateLevelSize(target_.width(), level), pixelateLevelSize(target_.height(), level));
    reduce_.set2f("uTexel", 1.f / float(texW), 1.f / float(texH));
    reduce_.set2f("uLast", float(std::max(srcW - 1, 0)), float(std::max(srcH - 1, 0)));
    reduce_.set1i("uTaps", 1 << (levels - 1));
    reduce_.draw();
  }

  zorp::gpupasses::Target target_{zorp::gpupasses::Target::Levels::Chain};
  zorp::Pass reduce_;
  GLuint readFbo_ = 0, levelFbo_ = 0;
  GLuint lastSource_ = 0;
  int lastWidth_ = 0, lastHeight_ = 0;
  int maxLevel_ = 0;
  bool complete_ = false;
};

const std::string& pixelateFragmentText() {
  static const std::string text = zorp::injectChunk(kPixelateFragment, zorp::gpuremap::remapGlslSource());
  return text;
}

class OvrakPixelate final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakPixelate() : SinglePassEffect(kPixelateParams, std::size(kPixelateParams), pixelateFragmentText(), "Created Ovrak Pixelate plugin (native effect)") {}
  FFResult StopGL() override {
    mip_.release();
    return SinglePassEffect::StopGL();
  }
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    const zorp::HostTarget host = hostTarget(pGL);
    const FFResult r = draw(pGL, host);
    restoreHostTarget(host);
    return r;
  }

 private:
  FFResult draw(ovrak::ffgl::ProcessRecord* pGL, const zorp::HostTarget& host) {
    if (!hasInput(pGL)) return FF_FAIL;
    const ovrak::ffgl::Texture& in = *pGL->inputTextures[0];
    const float aspect = AspectRatio();
    const int cells = int(clamped(0, 1.f, 512.f) + 0.5f);
    const float A = std::pow(4.f, clamped(1, -1.f, 1.f));
    const float cellWidth = aspect / float(cells);
    const float theta = clamped(5, -180.f, 180.f) * 3.1415927f / 180.f;
    const float rot[4] = {std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta)};
    bool average = option(3, 1) == 1;
    // The copy takes the picture's size, so its level is known before it is made.
    const float lod = average ? pixelateMipLevel(int(in.width), int(in.height), std::sqrt(A) * float(cells)) : 0.f;
    if (average)
      average = mip_.update(in, sampler(zorp::nativeeffect::kEdgeClamp, 0), lod, host, GL_RGBA8);
    if (average) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, mip_.target().framebuffer() ? mip_.target().texture() : 0);
      glActiveTexture(GL_TEXTURE0);
    }
    const FFResult r = drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [&](zorp::Pass& p) {
      p.set1i("MipTexture", average ? 1 : 0);
      p.set2f("uCellSize", cellWidth, cellWidth / A);
      glUniformMatrix2fv(p.uniformLocation("uRot"), 1, GL_FALSE, rot);
      p.set1i("uShape", option(2, 2));
      p.set1i("uAverage", average ? 1 : 0);
      p.set1f("uDot", clamped(4, 0.f, 1.f));
      p.set1f("uLod", lod);
    });
    if (average) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
    }
    return r;
  }

  MipCopy mip_;
};

PluginDescriptor gPixelateDescriptor(createPluginInstance<OvrakPixelate>, "OV37", "Ovrak Pixelate",
                                     ovrak::ffgl::kTypeEffect, "Blocks, dots or hexagons — Ovrak native effect",
                                     "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
