#pragma once
// The GL side of the text source: glyph instances drawn as exact coverage from
// their curves, an optional distance field for outline and halo by jump
// flooding, and the composite into the host's framebuffer.
#include <GL/glew.h>

#include <array>
#include <cstdint>

#include "TextLayout.h"
#include "ovrak/plugin/GpuPasses.h"

namespace zorp::text {

struct TextFrame {
  int firstInstance = 0, instanceCount = 0;
  int word = -1;
  float scale = 0.2f;
  float fit = 1.f;
  float offsetX = 0.f, offsetY = 0.f;
  float tilt = 0.f, turn = 0.f, spin = 0.f;
  float perspective = 0.35f;
  float reveal = 1.f;
  float wave = 0.f, twist = 0.f, jitter = 0.f, scatter = 0.f;
  float anim = 0.f;
  std::array<float, 3> colorA{1.f, 1.f, 1.f}, colorB{0.f, 0.f, 0.f};
  float alphaA = 1.f, alphaB = 1.f, fill = 1.f;
  float outline = 0.f, glow = 0.f;
  float brightness = 1.f, opacity = 1.f;
};

struct TextViewport {
  int x = 0, y = 0, width = 0, height = 0;
};

// The jump-flood steps for a reach of `m` pixels at `divisor`: start, start / 2, …, 1, 1, at most ten.
int floodSteps(float m, int divisor, int* steps);

class TextRenderer {
 public:
  bool init();
  void release();
  void upload(const TextLayout& layout, int mask);
  void draw(const TextFrame& frame, const TextViewport& viewport, GLuint target);
  static std::array<float, 16> buildMvp(const TextFrame& frame, float aspect);
  int instanceCount() const { return instanceCount_; }
  bool atlasReady() const { return atlasReady_; }

 private:
  bool ensureTargets(int w, int h, int divisor);
  void releaseTargets();
  void composite(const TextFrame& frame, const TextViewport& viewport, GLuint target, bool field, int divisor,
                 float outlinePx, float glowPx, GLuint fieldTexture);

  ShaderProgram glyph_, seed_, flood_, composite_;
  struct GlyphUniforms {
    GLint mvp = -1, pad = -1, word = -1, reveal = -1, wave = -1, twist = -1, jitter = -1, scatter = -1, anim = -1,
          texShift = -1;
  } gu_;
  struct FieldUniforms {
    GLint seedInvSize = -1, floodStep = -1, floodSize = -1;
  } fu_;
  struct CompositeUniforms {
    GLint origin = -1, fieldDiv = -1, colorA = -1, colorB = -1, fill = -1, alphaA = -1, alphaB = -1, outlinePx = -1,
          glowPx = -1, glowColor = -1, glowAlpha = -1, brightness = -1, opacity = -1;
  } cu_;
  GLuint glyphVao_ = 0, quadBuffer_ = 0, instanceBuffer_ = 0, emptyVao_ = 0;
  GLuint curveTex_ = 0, bandTex_ = 0;
  int texShift_ = 10;
  bool atlasReady_ = false;
  int instanceCount_ = 0;
  GLuint coverageFbo_ = 0, coverageTex_ = 0;
  GLuint seedFbo_[2] = {0, 0}, seedTex_[2] = {0, 0};
  int targetW_ = 0, targetH_ = 0, targetDiv_ = 1;
};

}  // namespace zorp::text
