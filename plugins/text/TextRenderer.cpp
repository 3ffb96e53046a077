#include "TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zorp/gpu/GpuColor.h"

namespace zorp::text {

namespace {

constexpr const char* kTextFullFrameVertex = R"(#version 410 core
void main() {
  int k = gl_VertexID;
  vec2 p = vec2(float((k << 1) & 2), float(k & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kTextGlyphVertex = R"(#version 410 core
layout(location = 0) in vec2 vCorner;
layout(location = 1) in vec4 iPos;
layout(location = 2) in vec4 iEm;
layout(location = 3) in vec4 iBand;
layout(location = 4) in vec4 iLoc;
layout(location = 5) in vec4 iIdx;
uniform mat4 uMvp;
uniform float uPad;
uniform float uWord;
uniform float uReveal;
uniform float uWave;
uniform float uTwist;
uniform float uJitter;
uniform float uScatter;
uniform float uAnim;
out vec2 vEm;
flat out vec4 vBand;
flat out vec4 vLoc;
flat out float vAlpha;
vec3 hash3(float seed, float salt) {
  vec3 p = fract(vec3(seed, seed + 0.37, seed + 0.71) * vec3(443.897, 441.423, 437.195) + salt * 0.1031);
  p += dot(p, p.yzx + 19.19);
  return fract((p.xxy + p.yzz) * p.zyx);
}
void main() {
  vBand = iBand;
  vLoc = iLoc;
  if (uWord >= 0.0 && abs(iIdx.x - uWord) > 0.5) {
    vEm = vec2(0.0);
    vAlpha = 0.0;
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  vec2 size = iEm.zw + 2.0 * uPad;
  vec2 local = (vCorner - 0.5) * size;
  vec2 centre = iPos.xy + iEm.xy + 0.5 * iEm.zw;
  vEm = iEm.xy - uPad + vCorner * size;
  float shown = clamp((uReveal * 1.08 - iPos.z) / 0.08, 0.0, 1.0);
  vAlpha = shown;
  float grow = mix(0.55, 1.0, shown);
  float ph = 6.2831853 * (uAnim - centre.x * 0.22);
  float angle = uTwist * 0.7 * cos(ph);
  centre.y += uWave * 0.45 * sin(ph);
  vec3 j = hash3(iPos.w, floor(uAnim * 12.0)) - 0.5;
  centre += j.xy * uJitter * 0.35;
  angle += j.z * uJitter * 0.9;
  vec3 r = hash3(iPos.w, 91.0);
  float dir = r.x * 6.2831853;
  centre += vec2(cos(dir), sin(dir)) * (0.5 + r.y) * uScatter * 6.0;
  float z = (r.z - 0.5) * uScatter * 5.0;
  angle += (r.y - 0.5) * uScatter * 9.0;
  mat2 R = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
  local = R * local * grow;
  gl_Position = uMvp * vec4(centre + local, z, 1.0);
}
)";

constexpr const char* kTextGlyphFragment = R"(#version 410 core
#define SLUG_INDIRECTION_SIZE 32
uniform sampler2D uCurves;
uniform usampler2D uBands;
uniform int uTexShift;
in vec2 vEm;
flat in vec4 vBand;
flat in vec4 vLoc;
flat in float vAlpha;
out vec4 fragColor;
ivec2 slugWrap(ivec2 loc, int offset) {
  ivec2 p = ivec2(loc.x + offset, loc.y);
  p.y += p.x >> uTexShift;
  p.x &= (1 << uTexShift) - 1;
  return p;
}
uint slugRootCode(float y1, float y2, float y3) {
  uint i1 = floatBitsToUint(y1) >> 31u;
  uint i2 = floatBitsToUint(y2) >> 30u;
  uint i3 = floatBitsToUint(y3) >> 29u;
  uint shift = (i2 & 2u) | (i1 & ~2u);
  shift = (i3 & 4u) | (shift & ~4u);
  return (0x2E74u >> shift) & 0x0101u;
}
vec2 slugSolveHoriz(vec4 p12, vec2 p3) {
  vec2 a = p12.xy - p12.zw * 2.0 + p3;
  vec2 b = p12.xy - p12.zw;
  float d = sqrt(max(b.y * b.y - a.y * p12.y, 0.0));
  float t1 = (b.y - d) / a.y;
  float t2 = (b.y + d) / a.y;
  if (abs(a.y) < 1.0 / 65536.0) { t1 = p12.y * 0.5 / b.y; t2 = t1; }
  return vec2((a.x * t1 - b.x * 2.0) * t1 + p12.x, (a.x * t2 - b.x * 2.0) * t2 + p12.x);
}
vec2 slugSolveVert(vec4 p12, vec2 p3) {
  vec2 a = p12.xy - p12.zw * 2.0 + p3;
  vec2 b = p12.xy - p12.zw;
  float d = sqrt(max(b.x * b.x - a.x * p12.x, 0.0));
  float t1 = (b.x - d) / a.x;
  float t2 = (b.x + d) / a.x;
  if (abs(a.x) < 1.0 / 65536.0) { t1 = p12.x * 0.5 / b.x; t2 = t1; }
  return vec2((a.y * t1 - b.y * 2.0) * t1 + p12.y, (a.y * t2 - b.y * 2.0) * t2 + p12.y);
}
void main() {
  vec2 rc = vEm;
  vec2 ppe = 1.0 / max(fwidth(rc), vec2(1e-7));
  ivec2 block = ivec2(vLoc.xy);
  int bandMaxY = int(vLoc.w);
  int cellY = clamp(int(rc.y * vBand.y + vBand.w), 0, SLUG_INDIRECTION_SIZE - 1);
  int cellX = clamp(int(rc.x * vBand.x + vBand.z), 0, SLUG_INDIRECTION_SIZE - 1);
  int bandY = int(texelFetch(uBands, slugWrap(block, cellY), 0).r);
  int bandX = int(texelFetch(uBands, slugWrap(block, SLUG_INDIRECTION_SIZE + cellX), 0).r);
  float xcov = 0.0, xwgt = 0.0, ycov = 0.0, ywgt = 0.0;
  uvec2 hdr = texelFetch(uBands, slugWrap(block, 64 + bandY), 0).rg;
  for (int ci = 0; ci < int(hdr.x); ++ci) {
    ivec2 cl = ivec2(texelFetch(uBands, slugWrap(block, int(hdr.y) + ci), 0).rg);
    vec4 p12 = texelFetch(uCurves, cl, 0) - vec4(rc, rc);
    vec2 p3 = texelFetch(uCurves, slugWrap(cl, 1), 0).xy - rc;
    if (max(max(p12.x, p12.z), p3.x) * ppe.x < -0.5) break;
    uint code = slugRootCode(p12.y, p12.w, p3.y);
    if (code != 0u) {
      vec2 r = slugSolveHoriz(p12, p3) * ppe.x;
      if ((code & 1u) != 0u) {
        xcov += clamp(r.x + 0.5, 0.0, 1.0);
        xwgt = max(xwgt, clamp(1.0 - abs(r.x) * 2.0, 0.0, 1.0));
      }
      if (code > 1u) {
        xcov -= clamp(r.y + 0.5, 0.0, 1.0);
        xwgt = max(xwgt, clamp(1.0 - abs(r.y) * 2.0, 0.0, 1.0));
      }
    }
  }
  hdr = texelFetch(uBands, slugWrap(block, 64 + bandMaxY + 1 + bandX), 0).rg;
  for (int ci = 0; ci < int(hdr.x); ++ci) {
    ivec2 cl = ivec2(texelFetch(uBands, slugWrap(block, int(hdr.y) + ci), 0).rg);
    vec4 p12 = texelFetch(uCurves, cl, 0) - vec4(rc, rc);
    vec2 p3 = texelFetch(uCurves, slugWrap(cl, 1), 0).xy - rc;
    if (max(max(p12.y, p12.w), p3.y) * ppe.y < -0.5) break;
    uint code = slugRootCode(p12.x, p12.z, p3.x);
    if (code != 0u) {
      vec2 r = slugSolveVert(p12, p3) * ppe.y;
      if ((code & 1u) != 0u) {
        ycov -= clamp(r.x + 0.5, 0.0, 1.0);
        ywgt = max(ywgt, clamp(1.0 - abs(r.x) * 2.0, 0.0, 1.0));
      }
      if (code > 1u) {
        ycov += clamp(r.y + 0.5, 0.0, 1.0);
        ywgt = max(ywgt, clamp(1.0 - abs(r.y) * 2.0, 0.0, 1.0));
      }
    }
  }
  float coverage = clamp(max(abs(xcov * xwgt + ycov * ywgt) / max(xwgt + ywgt, 1.0 / 65536.0),
                             min(abs(xcov), abs(ycov))), 0.0, 1.0);
  fragColor = vec4(coverage * vAlpha);
}
)";

constexpr const char* kTextSeedFragment = R"(#version 410 core
uniform sampler2D uCoverage;
uniform vec2 uInvSize;
out uvec2 seed;
void main() {
  float cov = texture(uCoverage, gl_FragCoord.xy * uInvSize).r;
  seed = cov >= 0.5 ? uvec2(gl_FragCoord.xy) : uvec2(65535u);
}
)";

constexpr const char* kTextFloodFragment = R"(#version 410 core
uniform usampler2D uPrev;
uniform int uStep;
uniform ivec2 uSize;
out uvec2 seed;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  uvec2 best = uvec2(65535u);
  float bestD = 1e12;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      ivec2 q = p + ivec2(x, y) * uStep;
      if (q.x < 0 || q.y < 0 || q.x >= uSize.x || q.y >= uSize.y) continue;
      uvec2 s = texelFetch(uPrev, q, 0).rg;
      if (s.x == 65535u) continue;
      vec2 d = vec2(s) - vec2(p);
      float dd = dot(d, d);
      if (dd < bestD) { best = s; bestD = dd; }
    }
  }
  seed = best;
}
)";

constexpr const char* kTextCompositeBody = R"(
uniform sampler2D uCoverage;
uniform usampler2D uSeeds;
uniform vec2 uOrigin;
uniform float uFieldDiv;
uniform vec3 uColorA;
uniform vec3 uColorB;
uniform float uFill;
uniform float uOutlinePx;
uniform float uGlowPx;
uniform vec3 uGlowColor;
uniform float uAlphaA;
uniform float uAlphaB;
uniform float uGlowAlpha;
uniform float uBrightness;
uniform float uOpacity;
out vec4 fragColor;
void main() {
  vec2 px = gl_FragCoord.xy - uOrigin;
  float cov = texelFetch(uCoverage, ivec2(px), 0).r;
  float ol = 0.0, glow = 0.0;
  if (uFieldDiv > 0.0) {
    uvec2 s = texelFetch(uSeeds, ivec2(px / uFieldDiv), 0).rg;
    if (s.x != 65535u) {
      vec2 seedPx = (vec2(s) + 0.5) * uFieldDiv;
      float d = max(distance(px, seedPx) - 0.5 * uFieldDiv, 0.0);
      if (uOutlinePx > 0.0) ol = clamp(uOutlinePx - d + 0.5, 0.0, 1.0);
      if (uGlowPx > 0.0) {
        float g = clamp(1.0 - d / uGlowPx, 0.0, 1.0);
        glow = g * g;
      }
    }
  }
  float f = cov * uFill * uAlphaA;
  float o = ol * (1.0 - cov) * uAlphaB;
  float g = glow * (1.0 - cov) * (1.0 - ol) * uGlowAlpha;
  float a = clamp(f + o + g, 0.0, 1.0);
  vec3 colour = (uColorA * f + uColorB * o + uGlowColor * g) / max(f + o + g, 1e-4);
  fragColor = zcTail(colour, uBrightness, uOpacity * a);
}
)";

const std::string& textCompositeFragment() {
  static const std::string text =
      std::string("#version 410 core\n") + zorp::gpucolor::colorGlslSource() + "\n" + kTextCompositeBody;
  return text;
}

void textTexParams(GLenum filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A framebuffer around a new texture; false when incomplete.
bool textMakeTarget(GLuint& fbo, GLuint& tex, int w, int h, GLenum internal, GLenum format, GLenum type, GLenum filter) {
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, nullptr);
  textTexParams(filter);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

using TextMat4 = std::array<float, 16>;

TextMat4 textMul(const TextMat4& a, const TextMat4& b) {
  TextMat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0.f;
      for (int k = 0; k < 4; ++k) s += a[std::size_t(k * 4 + row)] * b[std::size_t(c * 4 + k)];
      r[std::size_t(c * 4 + row)] = s;
    }
  return r;
}

TextMat4 textIdentity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

}  // namespace

int floodSteps(float m, int divisor, int* steps) {
  const int reach = int(std::ceil(m / float(divisor) + 2.f));
  int start = 1;
  while (2 * start < reach + 1) start *= 2;
  int count = 0, step = start;
  bool ranOne = false;
  while (count < 10) {
    steps[count++] = step;
    if (ranOne) break;
    if (step == 1) ranOne = true;
    else step /= 2;
  }
  return count;
}

bool TextRenderer::init() {
  const bool ok = glyph_.compile(kTextGlyphVertex, kTextGlyphFragment) &&
                  seed_.compile(kTextFullFrameVertex, kTextSeedFragment) &&
                  flood_.compile(kTextFullFrameVertex, kTextFloodFragment) &&
                  composite_.compile(kTextFullFrameVertex, textCompositeFragment().c_str());
  if (!ok) {
    release();
    return false;
  }
  auto loc = [](const ShaderProgram& p, const char* name) { return glGetUniformLocation(p.program(), name); };
  const GLuint gp = glyph_.program();
  glUseProgram(gp);
  glUniform1i(loc(glyph_, "uCurves"), 0);
  glUniform1i(loc(glyph_, "uBands"), 1);
  gu_ = {loc(glyph_, "uMvp"),    loc(glyph_, "uPad"),    loc(glyph_, "uWord"),   loc(glyph_, "uReveal"),
         loc(glyph_, "uWave"),   loc(glyph_, "uTwist"),  loc(glyph_, "uJitter"), loc(glyph_, "uScatter"),
         loc(glyph_, "uAnim"),   loc(glyph_, "uTexShift")};
  glUseProgram(seed_.program());
  glUniform1i(loc(seed_, "uCoverage"), 0);
  glUseProgram(flood_.program());
  glUniform1i(loc(flood_, "uPrev"), 0);
  fu_ = {loc(seed_, "uInvSize"), loc(flood_, "uStep"), loc(flood_, "uSize")};
  glUseProgram(composite_.program());
  glUniform1i(loc(composite_, "uCoverage"), 0);
  glUniform1i(loc(composite_, "uSeeds"), 1);
  cu_ = {loc(composite_, "uOrigin"),    loc(composite_, "uFieldDiv"),  loc(composite_, "uColorA"),
         loc(composite_, "uColorB"),    loc(composite_, "uFill"),      loc(composite_, "uAlphaA"),
         loc(composite_, "uAlphaB"),    loc(composite_, "uOutlinePx"), loc(composite_, "uGlowPx"),
         loc(composite_, "uGlowColor"), loc(composite_, "uGlowAlpha"), loc(composite_, "uBrightness"),
         loc(composite_, "uOpacity")};
  glUseProgram(0);

  static const float kQuad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenVertexArrays(1, &glyphVao_);
  glGenBuffers(1, &quadBuffer_);
  glGenBuffers(1, &instanceBuffer_);
  glBindVertexArray(glyphVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  for (GLuint a = 1; a <= 5; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glGenVertexArrays(1, &emptyVao_);
  atlasReady_ = false;
  instanceCount_ = 0;
  return true;
}

void TextRenderer::release() {
  gu_ = {};
  fu_ = {};
  cu_ = {};
  glyph_.release();
  seed_.release();
  flood_.release();
  composite_.release();
  releaseTargets();
  if (curveTex_) glDeleteTextures(1, &curveTex_);
  if (bandTex_) glDeleteTextures(1, &bandTex_);
  if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (glyphVao_) glDeleteVertexArrays(1, &glyphVao_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  curveTex_ = bandTex_ = quadBuffer_ = instanceBuffer_ = glyphVao_ = emptyVao_ = 0;
  atlasReady_ = false;
  instanceCount_ = 0;
}

void TextRenderer::upload(const TextLayout& layout, int mask) {
  if (!instanceBuffer_) return;
  if (mask & 1) {
    instanceCount_ = int(layout.instances.size());
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(layout.instances.size() * sizeof(GlyphInstance)),
                 layout.instances.empty() ? nullptr : layout.instances.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  if (mask & 2) {
    const slughorn::TextureView curves = layout.curveTexture(), bands = layout.bandTexture();
    texShift_ = TextLayout::texShift();
    atlasReady_ = curves.bytes && bands.bytes && curves.height > 0 && bands.height > 0;
    if (!atlasReady_) return;
    if (!curveTex_) glGenTextures(1, &curveTex_);
    if (!bandTex_) glGenTextures(1, &bandTex_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, curveTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, curves.width, curves.height, 0, GL_RGBA, GL_FLOAT, curves.bytes);
    textTexParams(GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, bandTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG16UI, bands.width, bands.height, 0, GL_RG_INTEGER, GL_UNSIGNED_SHORT,
                 bands.bytes);
    textTexParams(GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
}

void TextRenderer::releaseTargets() {
  if (coverageFbo_) glDeleteFramebuffers(1, &coverageFbo_);
  if (coverageTex_) glDeleteTextures(1, &coverageTex_);
  for (int i = 0; i < 2; ++i) {
    if (seedFbo_[i]) glDeleteFramebuffers(1, &seedFbo_[i]);
    if (seedTex_[i]) glDeleteTextures(1, &seedTex_[i]);
    seedFbo_[i] = seedTex_[i] = 0;
  }
  coverageFbo_ = coverageTex_ = 0;
  targetW_ = targetH_ = 0;
}

bool TextRenderer::ensureTargets(int w, int h, int divisor) {
  if (w == targetW_ && h == targetH_ && divisor == targetDiv_ && coverageFbo_) return true;
  releaseTargets();
  bool ok = textMakeTarget(coverageFbo_, coverageTex_, w, h, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_LINEAR);
  const int fw = std::max(1, w / divisor), fh = std::max(1, h / divisor);
  for (int i = 0; ok && i < 2; ++i)
    ok = textMakeTarget(seedFbo_[i], seedTex_[i], fw, fh, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, GL_NEAREST);
  if (!ok) {
    releaseTargets();
    return false;
  }
  targetW_ = w;
  targetH_ = h;
  targetDiv_ = divisor;
  return true;
}

std::array<float, 16> TextRenderer::buildMvp(const TextFrame& f, float aspect) {
  TextMat4 L = textIdentity();
  const float s = f.scale * f.fit;
  L[0] = L[5] = L[10] = s;
  L[12] = f.scale * f.offsetX;
  L[13] = f.scale * f.offsetY;
  TextMat4 rx = textIdentity(), ry = textIdentity(), rz = textIdentity();
  rx[5] = std::cos(f.tilt), rx[6] = std::sin(f.tilt), rx[9] = -std::sin(f.tilt), rx[10] = std::cos(f.tilt);
  ry[0] = std::cos(f.turn), ry[2] = -std::sin(f.turn), ry[8] = std::sin(f.turn), ry[10] = std::cos(f.turn);
  rz[0] = std::cos(f.spin), rz[1] = std::sin(f.spin), rz[4] = -std::sin(f.spin), rz[5] = std::cos(f.spin);
  const double fovDeg = double(std::clamp(f.perspective, 0.f, 1.f)) * 109.0 + 1.0;
  const float d = float(1.0 / std::tan(fovDeg * 0.5 * 3.14159265358979323846 / 180.0));
  TextMat4 T = textIdentity();
  T[14] = -d;
  const float nearZ = 0.02f * d, farZ = d + 200.f;
  TextMat4 P{};
  P[0] = d / std::max(1e-4f, aspect);
  P[5] = d;
  P[10] = -(farZ + nearZ) / (farZ - nearZ);
  P[11] = -1.f;
  P[14] = -2.f * farZ * nearZ / (farZ - nearZ);
  return textMul(P, textMul(T, textMul(rz, textMul(ry, textMul(rx, L)))));
}

void TextRenderer::draw(const TextFrame& frame, const TextViewport& vp, GLuint target) {
  const int w = vp.width, h = vp.height;
  if (w < 1 || h < 1) return;
  const int first = std::clamp(frame.firstInstance, 0, instanceCount_);
  const int count = std::clamp(frame.instanceCount, 0, instanceCount_ - first);
  const float outlinePx = std::max(0.f, frame.outline) * float(h);
  const float glowPx = std::max(0.f, frame.glow) * float(h);
  const float m = std::max(outlinePx, glowPx);
  const bool field = m > 0.01f;
  const int divisor = field ? (m > 32.f ? 2 : 1) : std::max(1, targetDiv_);
  if (count > 0 && atlasReady_ && glyph_.usable() && ensureTargets(w, h, divisor)) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, coverageFbo_);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendEquation(GL_MAX);
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(glyph_.program());
    const std::array<float, 16> mvp = buildMvp(frame, float(w) / float(h));
    glUniformMatrix4fv(gu_.mvp, 1, GL_FALSE, mvp.data());
    glUniform1f(gu_.pad, std::min(0.5f, 2.f / std::max(0.001f, frame.fit * frame.scale * 0.5f * float(h)) + 0.01f));
    glUniform1f(gu_.word, float(frame.word));
    glUniform1f(gu_.reveal, std::clamp(frame.reveal, 0.f, 1.f));
    glUniform1f(gu_.wave, frame.wave);
    glUniform1f(gu_.twist, frame.twist);
    glUniform1f(gu_.jitter, frame.jitter);
    glUniform1f(gu_.scatter, frame.scatter);
    glUniform1f(gu_.anim, frame.anim);
    glUniform1i(gu_.texShift, texShift_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bandTex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, curveTex_);
    glBindVertexArray(glyphVao_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    for (GLuint a = 1; a <= 5; ++a)
      glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 80,
                            reinterpret_cast<const void*>(std::uintptr_t(first) * 80 + 16 * (a - 1)));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);

    GLuint fieldTex = seedTex_[0];
    if (field) {
      const int fw = std::max(1, w / divisor), fh = std::max(1, h / divisor);
      glViewport(0, 0, fw, fh);
      glActiveTexture(GL_TEXTURE0);
      glBindVertexArray(emptyVao_);
      glBindFramebuffer(GL_FRAMEBUFFER, seedFbo_[0]);
      glUseProgram(seed_.program());
      glUniform2f(fu_.seedInvSize, 1.f / float(fw), 1.f / float(fh));
      glBindTexture(GL_TEXTURE_2D, coverageTex_);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glUseProgram(flood_.program());
      glUniform2i(fu_.floodSize, fw, fh);
      int steps[10];
      const int passes = floodSteps(m, divisor, steps);
      int from = 0;
      for (int p = 0; p < passes; ++p) {
        glBindFramebuffer(GL_FRAMEBUFFER, seedFbo_[1 - from]);
        glBindTexture(GL_TEXTURE_2D, seedTex_[from]);
        glUniform1i(fu_.floodStep, steps[p]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        from = 1 - from;
      }
      fieldTex = seedTex_[from];
      glViewport(0, 0, w, h);
    }
    composite(frame, vp, target, field, divisor, outlinePx, glowPx, fieldTex);
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(vp.x, vp.y, w, h);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

void TextRenderer::composite(const TextFrame& frame, const TextViewport& vp, GLuint target, bool field, int divisor,
                             float outlinePx, float glowPx, GLuint fieldTexture) {
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(vp.x, vp.y, vp.width, vp.height);
  glUseProgram(composite_.program());
  glUniform2f(cu_.origin, float(vp.x), float(vp.y));
  glUniform1f(cu_.fieldDiv, field ? float(divisor) : 0.f);
  glUniform3f(cu_.colorA, frame.colorA[0], frame.colorA[1], frame.colorA[2]);
  glUniform3f(cu_.colorB, frame.colorB[0], frame.colorB[1], frame.colorB[2]);
  glUniform1f(cu_.fill, std::clamp(frame.fill, 0.f, 1.f));
  glUniform1f(cu_.alphaA, std::clamp(frame.alphaA, 0.f, 1.f));
  glUniform1f(cu_.alphaB, std::clamp(frame.alphaB, 0.f, 1.f));
  glUniform1f(cu_.outlinePx, outlinePx);
  glUniform1f(cu_.glowPx, glowPx);
  const float t = std::clamp(outlinePx * 0.5f, 0.f, 1.f);
  glUniform3f(cu_.glowColor, frame.colorA[0] + (frame.colorB[0] - frame.colorA[0]) * t,
              frame.colorA[1] + (frame.colorB[1] - frame.colorA[1]) * t,
              frame.colorA[2] + (frame.colorB[2] - frame.colorA[2]) * t);
  glUniform1f(cu_.glowAlpha, frame.alphaA + (frame.alphaB - frame.alphaA) * t);
  glUniform1f(cu_.brightness, frame.brightness);
  glUniform1f(cu_.opacity, frame.opacity);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, fieldTexture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, coverageTex_);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace zorp::text
