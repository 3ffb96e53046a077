// The renderer's lifecycle, programs, render targets, uniform cache and bookkeeping.
#include "ovrak/engine/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>

#include "ovrak/engine/IsfCompiler.h"

namespace ovrak::engine {
namespace {

// Six vertices of (x, y, u, v): two triangles covering the target.
constexpr float kQuad[6][4] = {
    {-1.f, 1.f, 0.f, 1.f}, {-1.f, -1.f, 0.f, 0.f}, {1.f, -1.f, 1.f, 0.f},
    {-1.f, 1.f, 0.f, 1.f}, {1.f, -1.f, 1.f, 0.f},  {1.f, 1.f, 1.f, 1.f},
};

// GL logs end in a line break and may hold several; the error stream gets one line.
std::string oneLine(const char* log) {
  std::string s(log);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}

unsigned makeTexel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const std::uint8_t texel[4] = {r, g, b, a};
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// Texture and framebuffer of one target; on an incomplete framebuffer prints
// `failure`, deletes both and returns false with `t` zeroed.
bool buildTarget(RenderTarget& t, int w, int h, const char* failure) {
  const bool complete = gl::makeColorTarget(t.framebuffer, t.texture, w, h);
  if (complete) {
    t.width = w;
    t.height = h;
    return true;
  }
  std::cerr << failure << std::endl;
  return false;
}

void deleteTargetObjects(RenderTarget& t) {
  if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
  if (t.texture) glDeleteTextures(1, &t.texture);
  t = RenderTarget{};
}

void deleteProgram(unsigned& p) {
  if (p) glDeleteProgram(p);
  p = 0;
}

}  // namespace

int UniformCache::location(unsigned program, const char* name) {
  for (const Entry& e : entries_) {
    if (e.program == program && (e.name == name || std::strcmp(e.name, name) == 0)) return e.location;
  }
  const int loc = glGetUniformLocation(program, name);
  entries_.push_back(Entry{program, name, loc});
  return loc;
}

Renderer::Renderer() = default;

Renderer::~Renderer() { shutdown(); }

void Renderer::checkThread() const {
  assert(ownerThread_ == 0 || ownerThread_ == std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

bool Renderer::init() { return init(RendererSources::defaults()); }

unsigned Renderer::linkOrReport(const std::string& vertex, const std::string& fragment, const char* failure) {
  if (initCancel && initCancel->load()) return 0;
  const unsigned p = linkProgram(vertex.c_str(), fragment.c_str());
  if (p == 0) std::cerr << failure << std::endl;
  return p;
}

bool Renderer::init(const RendererSources& src) {
  if (quadVertexArray_ != 0) shutdown();  // a second start must not leak the first one's objects
  ownerThread_ = std::hash<std::thread::id>{}(std::this_thread::get_id());
  uniforms_.clear();

  glGenVertexArrays(1, &quadVertexArray_);
  glGenBuffers(1, &quadBuffer_);
  glBindVertexArray(quadVertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  RendererPrograms& p = programs_;
  const std::string& qv = src.quadVertex;
  if (!(p.copy = linkOrReport(qv, src.copyFragment, "Failed to create shader program"))) return false;
  if (!(p.background = linkOrReport(qv, src.backgroundFragment, "Failed to create background shader program")))
    return false;
  if (!(p.masking = linkOrReport(qv, src.maskingFragment, "Failed to create masking shader program"))) return false;
  if (!(p.blend = linkOrReport(qv, src.blendFragment, "Failed to create blend shader program"))) return false;
  blendSource_ = src.blendFragment;
  blendVertexSource_ = qv;
  blendVariants_.fill(0);
  if (!(p.grayscale = linkOrReport(qv, src.grayscaleFragment, "Failed to create grayscale shader program")))
    return false;
  if (!(p.crossfade = linkOrReport(qv, src.crossfadeFragment, "Failed to create crossfade shader program")))
    return false;
  if (!(p.rowMix = linkOrReport(qv, src.rowMixFragment, "Failed to create row mix shader program"))) return false;
  if (!(p.onePassFx = linkOrReport(qv, src.onePassFragment,
                                   "Failed to create the one-pass (FX rack + colour) shader program")))
    return false;

  palette_.find(p.onePassFx);
  onePassSource_ = src.onePassFragment;
  onePassVertexSource_ = qv;

  if (!(p.unpremultiply =
            linkOrReport(qv, src.unpremultiplyFragment, "Failed to create unpremultiply shader program")))
    return false;
  if (!(p.premultiply = linkOrReport(qv, src.premultiplyFragment, "Failed to create premultiply shader program")))
    return false;
  if (!(p.secondCopy = linkOrReport(qv, src.copyFragment, "Failed to create copy shader program"))) return false;
  if (!(p.mapping = linkOrReport(src.mappingVertex, src.mappingFragment, "Failed to create mapping shader program")))
    return false;

  // The mask textures report their own failure; the engine renders without baked masks.
  maskBakeProgram_ = linkProgram(src.bakeVertex.c_str(), src.bakeFragment.c_str());
  maskTextures_.bakeProgram(maskBakeProgram_);

  transparentTexture_ = makeTexel(0, 0, 0, 0);
  whiteTexture_ = makeTexel(255, 255, 255, 255);
  return true;
}

void Renderer::shutdown() {
  uniforms_.clear();
  if (quadVertexArray_) glDeleteVertexArrays(1, &quadVertexArray_);
  if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
  quadVertexArray_ = quadBuffer_ = 0;
  RendererPrograms& p = programs_;
  for (unsigned* name : {&p.copy, &p.background, &p.blend, &p.grayscale, &p.crossfade, &p.rowMix, &p.onePassFx,
                         &p.masking, &p.unpremultiply, &p.premultiply, &p.secondCopy, &p.mapping})
    deleteProgram(*name);
  for (unsigned& v : blendVariants_) {
    if (v != kFailedProgram) deleteProgram(v);
    v = 0;
  }
  for (auto& [key, v] : fxVariants_) deleteProgram(v.program);
  fxVariants_.clear();

  for (auto& bank : sliceMeshes_) {
    for (SliceMeshBuffers& m : bank) {
      if (m.vertexArray) glDeleteVertexArrays(1, &m.vertexArray);
      if (m.vertexBuffer) glDeleteBuffers(1, &m.vertexBuffer);
      if (m.indexBuffer) glDeleteBuffers(1, &m.indexBuffer);
      m = SliceMeshBuffers{};
    }
  }
  maskTextures_.clear();  // deletes the bake program it was handed
  maskBakeProgram_ = 0;
  if (transparentTexture_) glDeleteTextures(1, &transparentTexture_);
  if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
  transparentTexture_ = whiteTexture_ = 0;

  for (auto* arr : {&layerOutput_, &layerMask_}) for (RenderTarget& t : *arr) destroyTarget(t);
  for (auto* arr : {&sideOutput_, &partner_, &sideFxOutput_}) for (RenderTarget& t : *arr) destroyTarget(t);
  for (auto& pair : blendPair_) for (RenderTarget& t : pair) destroyTarget(t);
  for (RenderTarget& t : deckTransition_) destroyTarget(t);
  for (RenderTarget& t : row_) destroyTarget(t);
  for (RenderTarget& t : slotTarget_) destroyTarget(t);
  for (RenderTarget& t : output_) destroyTarget(t);
  destroyTarget(pick_);
  destroyTarget(scratch_);
  destroyTarget(pickMask_);
  for (FxHistory& h : layerHistory_) destroyHistory(h);
  for (FxHistory& h : sideHistory_) destroyHistory(h);
  for (auto& [key, chain] : effectChains_) for (RenderTarget& t : chain.targets) destroyTarget(t);
  effectChains_.clear();
  for (RenderTarget& t : preview_) deleteTargetObjects(t);
}

unsigned Renderer::compileShader(unsigned stage, const char* source) {
  const GLuint s = glCreateShader(stage);
  if (s == 0) return 0;
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = GL_FALSE;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[512] = {};
    glGetShaderInfoLog(s, sizeof(log), nullptr, log);
    std::cerr << "Shader compilation error: " << oneLine(log) << std::endl;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

unsigned Renderer::linkProgram(const char* vertexSource, const char* fragmentSource) {
  const unsigned vs = compileShader(GL_VERTEX_SHADER, vertexSource);
  if (vs == 0) return 0;
  const unsigned fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (fs == 0) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[512] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    std::cerr << "Shader linking error: " << oneLine(log) << std::endl;
    glDeleteProgram(program);
    program = 0;
  }
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

bool Renderer::createTarget(RenderTarget& t, int width, int height) {
  if (buildTarget(t, width, height, "Renderer: render target framebuffer incomplete")) return true;
  destroyTarget(t);  // counts the failed target as released
  return false;
}

bool Renderer::ensureTarget(RenderTarget& t, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (t.framebuffer && t.width == width && t.height == height) return true;
  destroyTarget(t);
  return createTarget(t, width, height);
}

void Renderer::destroyTarget(RenderTarget& t) {
  if (t.framebuffer || t.texture) ++releasedTargets_;
  deleteTargetObjects(t);
}

bool Renderer::ensurePreviewTarget(RenderTarget& t, int width, int height) {
  if (t.framebuffer && t.width == width && t.height == height) return true;
  destroyTarget(t);
  if (buildTarget(t, width, height, "Renderer: preview framebuffer incomplete")) return true;
  deleteTargetObjects(t);
  return false;
}

void Renderer::destroyHistory(FxHistory& h) {
  destroyTarget(h.targets[0]);
  destroyTarget(h.targets[1]);
  h.current = 0;
  h.valid = false;
}

void Renderer::countPass(int side, int n) {
  if (side < 0 || side >= kSides || n <= 0) return;
  passCounts_[side] = static_cast<std::uint16_t>(std::min<int>(passCounts_[side] + n, 65535));
}

unsigned Renderer::passThrough(int counterIndex, unsigned program, RenderTarget& target, int width, int height,
                               unsigned texture) {
  checkThread();
  if (width <= 0 || height <= 0) return 0;
  if (!target.framebuffer || target.width != width || target.height != height) {
    destroyTarget(target);
    if (!createTarget(target, width, height)) return 0;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(uniforms_.location(program, "uTexture"), 0);
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  countPass(counterIndex, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return target.texture;
}

unsigned Renderer::premultiplyToScratch(unsigned texture, int width, int height) {
  if (texture == 0 || width <= 0 || height <= 0) return 0;
  return passThrough(-1, programs_.premultiply, scratch_, width, height, texture);
}

void Renderer::releaseScratch() { destroyTarget(scratch_); }

void Renderer::resetPassCounts() { passCounts_.fill(0); }

void Renderer::addPassCount(int side, int n) { countPass(side, n); }

int Renderer::deckPassCount(int deck) const {
  if (deck < 0 || deck >= kDecks) return 0;
  return int(passCounts_[deck]) + int(passCounts_[deck + 8]);
}

std::uint16_t Renderer::passCount(int side) const {
  return side >= 0 && side < kSides ? passCounts_[side] : std::uint16_t(0);
}

void Renderer::setDeckSize(int deck, int width, int height) {
  if (deck < 0 || deck >= kDecks) return;
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (deckWidth_[deck] == width && deckHeight_[deck] == height) return;
  deckWidth_[deck] = width;
  deckHeight_[deck] = height;
  // Feedback histories cannot be rescaled; the other targets follow lazily.
  for (int bank = 0; bank < 2; ++bank)
    for (int layer = 0; layer < 16; ++layer) destroyHistory(layerHistory_[bank * 128 + deck * 16 + layer]);
  destroyHistory(sideHistory_[deck]);
  destroyHistory(sideHistory_[deck + 8]);
}

void Renderer::setOutputSize(int output, int width, int height) {
  if (output < 0 || output >= kOutputs) return;
  outputWidth_[output] = std::max(width, 0);
  outputHeight_[output] = std::max(height, 0);
}

RenderSize Renderer::storedDeckSize(int deck) const {
  if (deck < 0 || deck >= kDecks) return {};
  return {deckWidth_[deck], deckHeight_[deck]};
}

RenderSize Renderer::storedOutputSize(int output) const {
  if (output < 0 || output >= kOutputs) return {};
  return {outputWidth_[output], outputHeight_[output]};
}

RenderSize Renderer::deckRenderSize(int deck) const {
  const RenderSize s = storedDeckSize(deck);
  return {s.width > 0 ? s.width : kDefaultRenderWidth, s.height > 0 ? s.height : kDefaultRenderHeight};
}

RenderSize Renderer::outputRenderSize(int output) const {
  const RenderSize s = storedOutputSize(output);
  return {s.width > 0 ? s.width : kDefaultRenderWidth, s.height > 0 ? s.height : kDefaultRenderHeight};
}

void swapLayerRecords(Renderer& renderer, int a, int b) {
  if (a == b || a < 0 || b < 0 || a >= kLayerIds || b >= kLayerIds) return;
  std::swap(renderer.layerHistory(a), renderer.layerHistory(b));
}

void swapSlotRecords(Renderer& renderer, int a, int b) {
  if (a == b || a < 0 || b < 0 || a >= kSlotIds || b >= kSlotIds) return;
  std::swap(renderer.slotTarget(a), renderer.slotTarget(b));
}

}  // namespace ovrak::engine
