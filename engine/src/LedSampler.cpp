// LED sampling: one texel per tap of a half-float target, read back
// asynchronously and handed to the LED engine part in tap order.
#include "ovrak/engine/LedSampler.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/engine/LedExchange.h"

namespace ovrak::engine {
namespace {

// One quad per group over the rows its cells span; each fragment is one cell.
// Cells hold the taps in group order, so a group's cells are contiguous.
constexpr const char* kTapVertex = R"(#version 410 core
uniform int uSide;
uniform vec2 uRows;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec2 p = vec2(corner.x * float(uSide), mix(uRows.x, uRows.y, corner.y));
  gl_Position = vec4(p / float(uSide) * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kTapFragment = R"(#version 410 core
out vec4 FragColor;
uniform usamplerBuffer uTaps;
uniform int uSide;
uniform int uFirst;
uniform int uCount;
uniform sampler2D uDeckTex;
uniform vec2 uOrigin;
uniform vec2 uPlace;
uniform vec2 uRectC;
uniform vec2 uRectAxes;
uniform vec2 uRectSize;
uniform float uOpacity;
uniform sampler2D uMask[6];
uniform int uMaskCount;
uniform int uMasked;
uniform vec4 uMaskParam[6];
uniform vec4 uMaskRect[6];
vec2 vP;
vec2 vF;

bool inside(vec2 uv) { return uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0; }

// One filtered lookup; the sampler repeats, so the edge clamp is done here.
vec4 bilinear(vec2 uv, bool wrap) {
  if (wrap) return texture(uDeckTex, uv);
  if (!inside(uv)) return vec4(0.0);
  vec2 half_ = 0.5 / vec2(textureSize(uDeckTex, 0));
  return texture(uDeckTex, clamp(uv, half_, 1.0 - half_));
}

vec4 nearest(vec2 uv, bool wrap) {
  if (wrap) uv = fract(uv);
  else if (!inside(uv)) return vec4(0.0);
  ivec2 size = textureSize(uDeckTex, 0);
  return texelFetch(uDeckTex, clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - 1), 0);
}

// The mean of bilinear lookups at the centres of n.x x n.y cells of the footprint.
vec4 grid(vec2 p, ivec2 n, bool wrap) {
  vec4 sum = vec4(0.0);
  for (int j = 0; j < n.y; ++j)
    for (int i = 0; i < n.x; ++i) {
      vec2 q = p + vF * ((vec2(i, j) + 0.5) / vec2(n) - 0.5);
      sum += bilinear((q - uOrigin) / uPlace, wrap);
    }
  return sum / float(n.x * n.y);
}

float maskAt(vec2 p) {
  if (uMasked == 0) return 1.0;
  vec2 d = p - uRectC;
  vec2 r = vec2(uRectAxes.x * d.x + uRectAxes.y * d.y, -uRectAxes.y * d.x + uRectAxes.x * d.y);
  vec2 ruv = vec2(uRectSize.x < 1.0 ? 0.5 : r.x / uRectSize.x + 0.5, uRectSize.y < 1.0 ? 0.5 : r.y / uRectSize.y + 0.5);
  if (!inside(ruv)) return 0.0;
  float m = 0.0;
  for (int k = 0; k < 6; ++k) {
    if (k >= uMaskCount) break;
    vec4 rect = uMaskRect[k];
    vec2 iu = (ruv - rect.xy) / rect.zw;
    float v = inside(iu) ? texture(uMask[k], iu).r : uMaskParam[k].z;
    if (uMaskParam[k].y > 0.5) v = step(0.5, v);
    m += v * uMaskParam[k].x;
  }
  return min(m, 1.0);
}

void main() {
  ivec2 cell = ivec2(gl_FragCoord.xy);
  int k = cell.y * uSide + cell.x;
  if (k < uFirst || k >= uFirst + uCount) discard;
  // Two texels per tap: x, y, fx, fy | mode, u, v, group, as raw bits.
  uvec4 a = texelFetch(uTaps, 2 * k);
  uvec4 b = texelFetch(uTaps, 2 * k + 1);
  uint vMode = b.x;
  if ((vMode & 16u) != 0u) {
    vec2 l = (uintBitsToFloat(b.yz) - 0.5) * uRectSize;
    vP = uRectC + vec2(uRectAxes.x * l.x - uRectAxes.y * l.y, uRectAxes.y * l.x + uRectAxes.x * l.y);
  } else {
    vP = uintBitsToFloat(a.xy);
  }
  vF = max(uintBitsToFloat(a.zw), vec2(0.0));
  uint filter_ = vMode & 15u;
  bool wrap = (vMode & 32u) != 0u;
  vec2 uv = (vP - uOrigin) / uPlace;
  vec4 colour;
  if (filter_ == 0u) {
    colour = nearest(uv, wrap);
  } else if (filter_ == 2u) {
    vec2 cells = ceil(vF / uPlace * vec2(textureSize(uDeckTex, 0)) - 0.0001);
    colour = grid(vP, ivec2(clamp(cells, vec2(1.0), vec2(16.0))), wrap);
  } else if (filter_ == 3u) {
    colour = grid(vP, ivec2(4, 4), wrap);
  } else {
    colour = bilinear(uv, wrap);
  }
  FragColor = colour * (uOpacity * maskAt(vP));
}
)";

constexpr int kTapUnit = 7;  // after the deck (0) and the masks (1..6)

constexpr const char* kUniformNames[] = {"uSide", "uRows", "uTaps", "uFirst", "uCount", "uDeckTex",  "uOrigin",    "uPlace",   "uRectC",
                                         "uRectAxes", "uRectSize", "uOpacity",   "uMask",    "uMaskCount",
                                         "uMaskParam", "uMasked",  "uMaskRect"};

}  // namespace

unsigned LedSampler::compile(const char* vertexSource, const char* fragmentSource, const char* name) {
  std::string log;
  const unsigned program = ovrak::linkProgram(vertexSource, fragmentSource, log, false);
  if (program == 0) std::cerr << "LedSampler: the " << name << " program failed:\n" << log << std::endl;
  return program;
}

int LedSampler::sideFor(int taps) {
  if (taps <= 0) return 0;
  int side = int(std::ceil(std::sqrt(double(taps))));
  while (side * side < taps) ++side;
  return side;
}

void LedSampler::drop() {
  if (exchange_) exchange_->dropped.fetch_add(1, std::memory_order_relaxed);
}

void LedSampler::frame(std::span<const DeckPicture> decks, const MaskProvider& masks) {
  adoptTaps();
  if (inFlight_ > 0) pollReadbacks();
  int drawn = 0;
  if (exchange_ && exchange_->active.load(std::memory_order_relaxed)) drawn = render(decks, masks);
  if (drawn > 0) startReadback();
  if (exchange_) exchange_->groupsDrawn.store(std::uint32_t(drawn), std::memory_order_relaxed);
}

void LedSampler::adoptTaps() {
  std::shared_ptr<const LedTapList> fresh;
  if (!exchange_ || !exchange_->takeTaps(fresh)) return;
  list_ = std::move(fresh);
  adopted_ = 0;
  if (!list_) {
    tapCount_ = side_ = 0;
    order_.reset();
    groupFirst_.clear();
    groupCount_.clear();
    groupMasks_.clear();
    return;
  }
  if (!ensureProgram()) return;
  GLint texels = 0;  // the buffer texture holds two texels per tap
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
  tapCount_ = int(std::min<std::size_t>(list_->taps.size(), std::size_t(std::min(kMaxTaps, std::max(texels, 0) / 2))));
  side_ = sideFor(tapCount_);
  const std::size_t n = list_->groups.size();
  groupFirst_.assign(n, 0);
  groupCount_.assign(n, 0);
  groupMasks_.assign(n, GroupMasks{});
  for (int i = 0; i < tapCount_; ++i) {
    const std::uint32_t g = list_->taps[std::size_t(i)].group;
    if (g < n) ++groupCount_[g];
  }
  std::int32_t running = 0;
  for (std::size_t g = 0; g < n; ++g) {
    groupFirst_[g] = running;
    running += groupCount_[g];
  }
  // A stable counting sort: each group's taps contiguous, in tap order; taps
  // of no group last, in cells never drawn.
  std::vector<std::int32_t> next = groupFirst_;
  std::int32_t loose = running;
  auto order = std::make_shared<std::vector<std::uint32_t>>(std::size_t(tapCount_));
  bool inTapOrder = true;
  for (int i = 0; i < tapCount_; ++i) {
    const std::uint32_t g = list_->taps[std::size_t(i)].group;
    const std::int32_t cell = g < n ? next[g]++ : loose++;
    (*order)[std::size_t(cell)] = std::uint32_t(i);
    inTapOrder = inTapOrder && cell == i;
  }
  cellTaps_.resize(std::size_t(tapCount_));
  for (int c = 0; c < tapCount_; ++c) cellTaps_[std::size_t(c)] = list_->taps[(*order)[std::size_t(c)]];
  if (inTapOrder) order_.reset();
  else order_ = std::move(order);
  glBindBuffer(GL_TEXTURE_BUFFER, tapBuffer_);
  glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(std::max(tapCount_, 1)) * GLsizeiptr(sizeof(LedTap)),
               tapCount_ ? cellTaps_.data() : nullptr, GL_STATIC_DRAW);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  cellTaps_.clear();
  adopted_ = list_->identity;
}

bool LedSampler::ensureProgram() {
  if (programFailed_) return false;
  if (program_) return true;
  program_ = compile(kTapVertex, kTapFragment, "tap");
  if (program_ == 0) {
    programFailed_ = true;
    return false;
  }
  for (int u = 0; u < kUniforms; ++u) loc_[std::size_t(u)] = glGetUniformLocation(program_, kUniformNames[u]);
  glUseProgram(program_);
  glUniform1i(loc_[kDeckTex], 0);
  const GLint units[6] = {1, 2, 3, 4, 5, 6};
  glUniform1iv(loc_[kMask], 6, units);
  glUniform1i(loc_[kTaps], kTapUnit);
  glUseProgram(0);
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glGenVertexArrays(1, &vertexArray_);  // no attributes: the quad comes from gl_VertexID
  glGenBuffers(1, &tapBuffer_);
  glBindBuffer(GL_TEXTURE_BUFFER, tapBuffer_);
  glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(sizeof(LedTap)), nullptr, GL_STATIC_DRAW);
  glGenTextures(1, &tapTexture_);
  glBindTexture(GL_TEXTURE_BUFFER, tapTexture_);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, tapBuffer_);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  return true;
}

bool LedSampler::ensureTarget(int side) {
  if (framebuffer_ && targetTexture_ && targetSide_ == side) return true;
  if (!targetTexture_) glGenTextures(1, &targetTexture_);
  glBindTexture(GL_TEXTURE_2D, targetTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, side, side, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture_, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &targetTexture_);
    framebuffer_ = targetTexture_ = 0;
    targetSide_ = 0;
    return false;
  }
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  targetSide_ = side;
  return true;
}

int LedSampler::render(std::span<const DeckPicture> decks, const MaskProvider& masks) {
  readbackDue_ = false;
  if (!list_ || tapCount_ < 1 || list_->groups.empty() || adopted_ != list_->identity || !ensureProgram() ||
      !ensureTarget(side_))
    return 0;
  const std::size_t g = std::min(list_->groups.size(), groupCount_.size());
  auto usable = [&](const LedTapGroup& grp) {
    return grp.deck >= 0 && std::size_t(grp.deck) < decks.size() && decks[std::size_t(grp.deck)].texture != 0 &&
           grp.canvasWidth > 0.f && grp.canvasHeight > 0.f;
  };
  for (std::size_t i = 0; i < g; ++i) {
    GroupMasks& m = groupMasks_[i];
    m = GroupMasks{};
    const LedTapGroup& grp = list_->groups[i];
    if (groupCount_[i] > 0 && usable(grp) && masks) {
      m = masks(grp);
      m.count = std::clamp(m.count, 0, 6);
    }
  }

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, side_, side_);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program_);
  glUniform1i(loc_[kSide], side_);
  glBindVertexArray(vertexArray_);
  glActiveTexture(GL_TEXTURE0 + kTapUnit);
  glBindTexture(GL_TEXTURE_BUFFER, tapTexture_);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, sampler_);

  std::array<unsigned, 7> bound{};  // mask units 1..6, rebound only on change
  int usedUnits = 0;
  int drawn = 0;
  for (std::size_t i = 0; i < g; ++i) {
    const LedTapGroup& grp = list_->groups[i];
    if (groupCount_[i] <= 0 || !usable(grp)) continue;
    const DeckPicture& deck = decks[std::size_t(grp.deck)];
    const float cw = grp.canvasWidth, ch = grp.canvasHeight;
    float ox = 0.f, oy = 0.f, pw = cw, ph = ch;
    if ((grp.fit == 0 || grp.fit == 1 || grp.fit == 3) && deck.width > 0 && deck.height > 0) {
      const float dw = float(deck.width), dh = float(deck.height);
      const float s = grp.fit == 0 ? std::min(cw / dw, ch / dh) : grp.fit == 1 ? std::max(cw / dw, ch / dh) : 1.f;
      pw = dw * s;
      ph = dh * s;
      ox = (cw - pw) * 0.5f;
      oy = (ch - ph) * 0.5f;
    }
    const GroupMasks& m = groupMasks_[i];
    const float a = grp.rotation * 3.14159265f / 180.f;
    glUniform2f(loc_[kOrigin], ox, oy);
    glUniform2f(loc_[kPlace], pw, ph);
    glUniform2f(loc_[kRectC], grp.rectCx, grp.rectCy);
    glUniform2f(loc_[kRectAxes], std::cos(a), std::sin(a));
    glUniform2f(loc_[kRectSize], std::max(grp.rectW, 0.f), std::max(grp.rectH, 0.f));
    glUniform1f(loc_[kOpacity], std::clamp(m.opacity * grp.opacity, 0.f, 1.f));
    for (int k = 0; k < m.count; ++k) {
      if (bound[std::size_t(k + 1)] == m.textures[std::size_t(k)]) continue;
      glActiveTexture(GLenum(GL_TEXTURE1 + k));
      glBindTexture(GL_TEXTURE_2D, m.textures[std::size_t(k)]);
      bound[std::size_t(k + 1)] = m.textures[std::size_t(k)];
      usedUnits = std::max(usedUnits, k + 1);
    }
    glUniform1i(loc_[kMaskCount], m.count);
    glUniform1i(loc_[kMasked], m.masked ? 1 : 0);
    if (m.count > 0) {
      glUniform4fv(loc_[kMaskParam], m.count, m.params[0].data());
      glUniform4fv(loc_[kMaskRect], m.count, m.rects[0].data());
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, deck.texture);
    const int first = groupFirst_[i], count = groupCount_[i];
    glUniform1i(loc_[kFirst], first);
    glUniform1i(loc_[kCount], count);
    glUniform2f(loc_[kRows], float(first / side_), float((first + count - 1) / side_ + 1));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawn;
  }

  for (int k = 1; k <= usedUnits; ++k) {
    glActiveTexture(GLenum(GL_TEXTURE0 + k));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0 + kTapUnit);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (drawn == 0) return 0;
  ++renderCount_;
  readbackDue_ = true;
  return drawn;
}

void LedSampler::startReadback() {
  if (!readbackDue_) return;
  readbackDue_ = false;
  if (!framebuffer_) return;
  if (inFlight_ >= kRing) {
    drop();  // never wait for a slow GPU: this frame's samples are skipped
    return;
  }
  Readback& r = ring_[std::size_t((head_ + inFlight_) % kRing)];
  const std::uint64_t need = std::uint64_t(side_) * std::uint64_t(side_) * 8u;
  if (!r.buffer) glGenBuffers(1, &r.buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
  if (r.size < need) {
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(need), nullptr, GL_STREAM_READ);
    r.size = need;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, side_, side_, GL_RGBA, GL_HALF_FLOAT, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  r.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!r.fence) {
    drop();
    return;
  }
  r.listIdentity = adopted_;
  r.renderCount = renderCount_;
  r.tapCount = tapCount_;
  r.side = side_;
  r.order = order_;
  ++inFlight_;
}

void LedSampler::pollReadbacks() {
  while (inFlight_ > 0) {
    Readback& r = ring_[std::size_t(head_)];
    if (!r.fence) {
      drop();
    } else {
      const GLenum state = glClientWaitSync(static_cast<GLsync>(r.fence), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
      if (state == GL_TIMEOUT_EXPIRED) return;  // not yet: try again next frame
      bool delivered = false;
      if ((state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) && r.tapCount > 0) {
        const std::size_t bytes = std::size_t(r.tapCount) * 8u;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
        const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
        if (data) {
          LedSampleResult& result = spareResult_;
          result.listIdentity = r.listIdentity;
          result.renderCount = r.renderCount;
          result.tapCount = r.tapCount;
          result.values.resize(std::size_t(r.tapCount) * 4u);
          if (!r.order) {
            std::memcpy(result.values.data(), data, bytes);
          } else {  // cells back to tap order
            const auto* cells = static_cast<const std::uint16_t*>(data);
            std::uint16_t* out = result.values.data();
            const std::vector<std::uint32_t>& order = *r.order;
            for (std::size_t c = 0; c < std::size_t(r.tapCount); ++c)
              std::memcpy(out + std::size_t(order[c]) * 4u, cells + c * 4u, 8u);
          }
          glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
          if (exchange_) exchange_->swapResult(result);
          delivered = true;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      }
      if (!delivered) drop();
      glDeleteSync(static_cast<GLsync>(r.fence));
      r.fence = nullptr;
      r.order.reset();
    }
    head_ = (head_ + 1) % kRing;
    --inFlight_;
  }
}

void LedSampler::release() {
  for (Readback& r : ring_) {
    if (r.fence) glDeleteSync(static_cast<GLsync>(r.fence));
    if (r.buffer) glDeleteBuffers(1, &r.buffer);
    r = Readback{};
  }
  head_ = inFlight_ = 0;
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (targetTexture_) glDeleteTextures(1, &targetTexture_);
  if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
  if (tapTexture_) glDeleteTextures(1, &tapTexture_);
  if (tapBuffer_) glDeleteBuffers(1, &tapBuffer_);
  if (sampler_) glDeleteSamplers(1, &sampler_);
  if (program_) glDeleteProgram(program_);
  framebuffer_ = targetTexture_ = vertexArray_ = tapBuffer_ = tapTexture_ = sampler_ = program_ = 0;
  targetSide_ = 0;
  loc_.fill(-1);
  list_.reset();
  order_.reset();
  adopted_ = 0;
  tapCount_ = side_ = 0;
  groupFirst_.clear();
  groupCount_.clear();
  groupMasks_.clear();
  programFailed_ = false;
  readbackDue_ = false;
}

}  // namespace ovrak::engine
