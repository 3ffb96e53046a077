// The one-pass effect program's driver: the built-in rack with its feedback
// history, the colour stage and the opacity in one draw, for layers, the pick
// and deck sides.
//
// Contracts (engine thread, context current):
// - runFxPass returns the output's texture or 0 (no content, no size, no
//   program, no output target). A persistent pass owns `history`: it writes
//   the rack's own picture there when the rack has a Feedback slot or `keep` is
//   set, and the next persistent pass reads it back. A pass that is not
//   persistent only reads the newest history picture.
// - The colour stage (palette, hue, saturation) and the opacity never reach the
//   history, so they do not compound through the feedback loop.
#include <GL/glew.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

// The rack as the program takes it: Feedback lifted out of the slots.
struct DecodedRack {
  std::array<int, kFxSlots> effect{};
  std::array<float, kFxSlots> amount{};
  std::array<float, kFxSlots> character{0.5f, 0.5f, 0.5f, 0.5f};
  float time = 0.f;
  float feedbackAmount = 0.f;  // 0 = no Feedback
  float feedbackZoom = 1.f;
};

DecodedRack decodeRack(const FxRackParams* rack) {
  DecodedRack d;
  if (rack == nullptr) return d;
  d.time = rack->time;
  bool feedbackSeen = false;
  for (int i = 0; i < kFxSlots; ++i) {
    int id = rack->effect[std::size_t(i)];
    if (id < 1 || id >= kFxEffectCount) id = 0;
    const float a = std::clamp(rack->amount[std::size_t(i)], 0.f, 1.f);
    const float c = std::clamp(rack->character[std::size_t(i)], 0.f, 1.f);
    if (id == int(FxEffect::Feedback)) {
      // Only the first Feedback slot counts; its slot stays empty in the program.
      if (!feedbackSeen) {
        feedbackSeen = true;
        d.feedbackAmount = a;
        d.feedbackZoom = c * 0.2f + 0.9f;
      }
      continue;
    }
    d.effect[std::size_t(i)] = id;
    d.amount[std::size_t(i)] = a;
    d.character[std::size_t(i)] = c;
  }
  if (d.feedbackAmount <= 0.f) d.feedbackZoom = 1.f;
  return d;
}

bool paletteOn(const PaletteDraw& p) { return p.palette0 != nullptr && p.amount > 0.f; }

// A layer's pass: straight content, its mask, colour stage, opacity and rack.
FxParams layerParams(unsigned content, const LayerFxInput& in) {
  FxParams p;
  p.content = content;
  p.premultiplied = false;
  p.mask = in.maskTexture;
  p.maskOpacity = in.maskOpacity;
  p.autoMask = in.autoMask;
  p.hue = in.hue;
  p.saturation = in.saturation;
  p.palette = in.palette;
  p.contentOpacity = std::clamp(in.opacity, 0.f, 1.f);
  p.rack = &in.rack;
  return p;
}

// A deck side's pass: its premultiplied composite, no mask, opacity 1.
FxParams deckParams(unsigned composite, const FxRackParams& rack) {
  FxParams p;
  p.content = composite;
  p.premultiplied = true;
  p.rack = &rack;
  return p;
}

int layerSide(int layerId) { return (layerId % 128) / 16 + (layerId / 128) * 8; }

// The stages a pass runs, as the key of its specialised program: the live
// slots' effect ids (4 bits each), then one bit per stage.
constexpr std::uint32_t kFxKeyPremul = 1u << 16;
constexpr std::uint32_t kFxKeyFeedback = 1u << 17;
constexpr std::uint32_t kFxKeyColour = 1u << 18;
constexpr std::uint32_t kFxKeyPalette = 1u << 19;
constexpr std::uint32_t kFxKeyMask = 1u << 20;
constexpr std::uint32_t kFxKeyAutoMask = 1u << 21;
constexpr const char* kFxIdentityPrefix = "ovrak-fx:";

int fxKeyEffect(std::uint32_t key, int slot) { return int((key >> (4 * slot)) & 0xFu); }

std::uint32_t fxStageKey(const DecodedRack& rack, const FxParams& params, bool feedback) {
  std::uint32_t key = 0;
  for (int i = 0; i < kFxSlots; ++i)
    if (rack.effect[std::size_t(i)] != 0 && rack.amount[std::size_t(i)] > 0.f)
      key |= std::uint32_t(rack.effect[std::size_t(i)]) << (4 * i);
  if (params.premultiplied) key |= kFxKeyPremul;
  if (feedback) key |= kFxKeyFeedback;
  if (!isNeutralColour(params.hue, params.saturation)) key |= kFxKeyColour;
  if (paletteOn(params.palette)) key |= kFxKeyPalette;
  if (params.mask != 0) key |= kFxKeyMask;
  if (params.autoMask.on) key |= kFxKeyAutoMask;
  return key;
}

}  // namespace

std::string Renderer::fxVariantSource(std::uint32_t key) const {
  int sampling[2] = {-1, -1};
  std::string defines = "#define FX_FIXED\n";
  for (int i = 0; i < kFxSlots; ++i) {
    const int e = fxKeyEffect(key, i);
    defines += "#define FX_E" + std::to_string(i) + " " + std::to_string(e) + "\n";
    if (e == int(FxEffect::Edge) || e == int(FxEffect::ChromaShift)) {
      if (sampling[0] < 0) sampling[0] = i;
      else if (sampling[1] < 0) sampling[1] = i;
    }
  }
  defines += "#define FX_SA " + std::to_string(sampling[0]) + "\n";
  defines += "#define FX_SB " + std::to_string(sampling[1]) + "\n";
  defines += std::string("#define FX_PREMUL ") + ((key & kFxKeyPremul) ? "1" : "0") + "\n";
  if (!(key & kFxKeyFeedback)) defines += "#define FX_NO_FEEDBACK\n";
  if (!(key & kFxKeyColour)) defines += "#define FX_NO_COLOUR\n";
  if (!(key & kFxKeyPalette)) defines += "#define FX_NO_PALETTE\n";
  if (!(key & kFxKeyMask)) defines += "#define MASK_TEX_ON false\n";
  if (!(key & kFxKeyAutoMask)) defines += "#define MASK_AUTO_ON false\n";
  std::string source = onePassSource_;
  const std::size_t eol = source.find('\n');
  source.insert(eol == std::string::npos ? 0 : eol + 1, defines);
  return source;
}

void Renderer::linkFxVariant(std::uint32_t key, FxVariant& v, const std::vector<unsigned char>* binary,
                             unsigned format) {
  v.pending = false;
  if (binary && !binary->empty()) {
    // The background compile's binary: no second compile on this thread.
    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, binary->data(), GLsizei(binary->size()));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
      v.program = program;
    } else {
      glDeleteProgram(program);
    }
  }
  if (v.program == 0) v.program = linkProgram(onePassVertexSource_.c_str(), fxVariantSource(key).c_str());
  if (v.program == 0) {
    v.failed = true;
    std::cerr << "Renderer: effect program " << key << " falls back to the generic one" << std::endl;
    return;
  }
  v.palette.find(v.program);
}

Renderer::FxVariant* Renderer::fxVariantFor(std::uint32_t key) {
  auto found = fxVariants_.find(key);
  if (found == fxVariants_.end()) {
    found = fxVariants_.emplace(key, FxVariant{}).first;
    FxVariant& v = found->second;
    if (programCompiler_ != nullptr && programCompiler_->usable()) {
      IsfCompileJob job;
      job.identity = kFxIdentityPrefix + std::to_string(key);
      job.vertexSource = onePassVertexSource_;
      job.fragmentSource = fxVariantSource(key);
      job.noTicket = true;
      job.programBinary = true;
      v.pending = true;
      programCompiler_->request(std::move(job));
    } else {
      linkFxVariant(key, v, nullptr, 0);
    }
  }
  FxVariant& v = found->second;
  return v.program != 0 ? &v : nullptr;
}

unsigned Renderer::fxProgramForKey(std::uint32_t key) {
  const FxVariant* v = fxSpecialise_ ? fxVariantFor(key) : nullptr;
  return v ? v->program : programs_.onePassFx;
}

bool Renderer::takeCompiledProgram(const IsfCompileResult& result) {
  if (!result.programBinary) return false;
  const std::string& id = result.identity;
  const std::size_t prefix = std::char_traits<char>::length(kFxIdentityPrefix);
  if (id.compare(0, prefix, kFxIdentityPrefix) != 0) return false;
  std::uint32_t key = 0;
  std::from_chars(id.data() + prefix, id.data() + id.size(), key);
  auto found = fxVariants_.find(key);
  if (found == fxVariants_.end() || !found->second.pending) return true;  // from before a restart
  // A failed background compile is retried here: its context may be the one that failed.
  linkFxVariant(key, found->second, result.ok ? &result.binary : nullptr, result.binaryFormat);
  return true;
}

bool anyFxEffect(const std::array<std::int32_t, kFxSlots>& effects) {
  for (std::int32_t id : effects)
    if (id >= 1 && id < kFxEffectCount) return true;
  return false;
}

bool isNeutralColour(float hue, float saturation) {
  return std::fabs(std::remainder(hue, 360.f)) < 0.05f && std::fabs(saturation - 1.f) < 0.001f;
}

unsigned Renderer::runFxPass(int counterIndex, RenderTarget& output, FxHistory& history, const FxParams& params,
                             bool persistent, bool keep, unsigned* rackOut, int width, int height) {
  checkThread();
  if (rackOut) *rackOut = 0;
  const unsigned p = programs_.onePassFx;
  if (params.content == 0 || width <= 0 || height <= 0 || p == 0 || !ensureTarget(output, width, height)) {
    if (persistent) history.valid = false;
    return 0;
  }
  DecodedRack rack = decodeRack(params.rack);
  bool feedback = rack.feedbackAmount > 0.f;

  unsigned historyTexture = transparentTexture_;
  int written = -1;  // the history target this pass writes the rack's picture into
  if (history.current != 0 && history.current != 1) history.current = 0;
  if (persistent && (feedback || keep)) {
    for (const RenderTarget& t : history.targets) {
      if (t.framebuffer && (t.width != width || t.height != height)) {
        destroyHistory(history);
        break;
      }
    }
    bool made = true;
    for (RenderTarget& t : history.targets) {
      if (t.framebuffer) continue;
      history.valid = false;
      if (!createTarget(t, width, height)) {
        made = false;
        continue;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
      glClearColor(0.f, 0.f, 0.f, 0.f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!made) {
      history.valid = false;
      feedback = false;
    } else {
      written = history.current;
      RenderTarget& previous = history.targets[std::size_t(1 - written)];
      if (feedback) {
        if (!history.valid) {
          glBindFramebuffer(GL_FRAMEBUFFER, previous.framebuffer);
          glClearColor(0.f, 0.f, 0.f, 0.f);
          glClear(GL_COLOR_BUFFER_BIT);
        }
        historyTexture = previous.texture;
      }
      history.valid = feedback;
    }
  } else if (persistent) {
    history.valid = false;
    feedback = false;
  } else {
    // The newest picture is in the target the last persistent pass wrote, the
    // one before `current`.
    const RenderTarget& newest = history.targets[std::size_t(1 - history.current)];
    if (feedback && history.valid && newest.framebuffer)
      historyTexture = newest.texture;
    else
      feedback = false;
  }
  if (!feedback) rack.feedbackAmount = 0.f;

  // The stages this pass runs decide its program; the generic one draws the
  // same picture while a specialised one is not ready.
  FxVariant* variant = fxSpecialise_ ? fxVariantFor(fxStageKey(rack, params, feedback)) : nullptr;
  const unsigned program = variant ? variant->program : p;
  PaletteBinding& palette = variant ? variant->palette : palette_;

  glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
  if (written >= 0) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                           history.targets[std::size_t(written)].texture, 0);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
  }
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);

  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, params.content);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, historyTexture);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, params.mask ? params.mask : transparentTexture_);
  glUniform1i(uniforms_.location(program, "uContent"), 0);
  glUniform1i(uniforms_.location(program, "uHistory"), 1);
  uniforms_.setMaskUniforms(program, 2, params.mask != 0, params.maskOpacity, params.autoMask);
  glUniform1iv(uniforms_.location(program, "uEffect"), kFxSlots, rack.effect.data());
  glUniform1fv(uniforms_.location(program, "uAmount"), kFxSlots, rack.amount.data());
  glUniform1fv(uniforms_.location(program, "uCharacter"), kFxSlots, rack.character.data());
  glUniform1f(uniforms_.location(program, "uFeedbackAmount"), rack.feedbackAmount);
  glUniform1f(uniforms_.location(program, "uFeedbackZoom"), rack.feedbackZoom);
  glUniform1f(uniforms_.location(program, "uTime"), rack.time);
  glUniform2f(uniforms_.location(program, "uResolution"), float(width), float(height));
  glUniform1i(uniforms_.location(program, "uPremulIO"), params.premultiplied ? 1 : 0);
  glUniform1f(uniforms_.location(program, "uContentOpacity"), params.contentOpacity);
  const bool neutral = isNeutralColour(params.hue, params.saturation);
  glUniform1f(uniforms_.location(program, "uHue"), neutral ? 0.f : params.hue * 0.017453292f);
  glUniform1f(uniforms_.location(program, "uSaturation"), neutral ? 1.f : params.saturation);
  setPaletteUniformsOn(params.palette, palette);

  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  countPass(counterIndex, 1);

  if (written >= 0) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
    const GLenum first = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &first);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  if (written >= 0) {
    if (rackOut) *rackOut = history.targets[std::size_t(written)].texture;
    history.current = 1 - written;  // the next pass reads what this one wrote
  }
  return output.texture;
}

unsigned Renderer::layerFx(int layerId, unsigned content, const LayerFxInput& in, bool capture, unsigned* rackOut) {
  if (rackOut) *rackOut = 0;
  if (layerId < 0 || layerId >= kLayerIds) return 0;
  if (content == 0) {
    layerHistory_[layerId].valid = false;
    return 0;
  }
  const FxParams params = layerParams(content, in);
  const RenderSize size = deckRenderSize((layerId % 128) / 16);
  return runFxPass(layerSide(layerId), layerOutput_[layerId], layerHistory_[layerId], params, true, capture, rackOut,
                   size.width, size.height);
}

unsigned Renderer::pickFx(int layerId, unsigned content, const LayerFxInput& in) {
  if (content == 0 || layerId < 0 || layerId >= kLayerIds) return 0;
  const FxParams params = layerParams(content, in);
  const int deck = (layerId % 128) / 16;
  const RenderSize size = deckRenderSize(deck);
  return runFxPass(deck, pick_, layerHistory_[layerId], params, false, false, nullptr, size.width, size.height);
}

unsigned Renderer::layerFxToScratch(int layerId, unsigned content, const LayerFxInput& in) {
  if (content == 0 || layerId < 0 || layerId >= kLayerIds) return 0;
  FxParams params = layerParams(content, in);  // without colour stage, at full opacity
  params.hue = 0.f;
  params.saturation = 1.f;
  params.palette = PaletteDraw{};
  params.contentOpacity = 1.f;
  const RenderSize size = deckRenderSize((layerId % 128) / 16);
  return runFxPass(-1, scratch_, layerHistory_[layerId], params, false, false, nullptr, size.width, size.height);
}

unsigned Renderer::deckFx(int side, unsigned composite, const FxRackParams& rack, float hue, float saturation,
                          const PaletteDraw& palette) {
  if (side < 0 || side >= kSides) return composite;
  if (!anyFxEffect(rack.effect) && isNeutralColour(hue, saturation) && !paletteOn(palette)) {
    sideHistory_[side].valid = false;
    return composite;
  }
  FxParams params = deckParams(composite, rack);
  params.hue = hue;
  params.saturation = saturation;
  params.palette = palette;
  const RenderSize size = deckRenderSize(side & 7);
  const unsigned out =
      runFxPass(side, sideFxOutput_[side], sideHistory_[side], params, true, false, nullptr, size.width, size.height);
  return out ? out : composite;
}

unsigned Renderer::deckFxToScratch(int side, unsigned composite, const FxRackParams& rack) {
  if (side < 0 || side >= kSides || !anyFxEffect(rack.effect)) return composite;
  const FxParams params = deckParams(composite, rack);  // without colour stage
  const RenderSize size = deckRenderSize(side & 7);
  const unsigned out =
      runFxPass(-1, scratch_, sideHistory_[side], params, false, false, nullptr, size.width, size.height);
  return out ? out : composite;
}

void Renderer::resetLayerHistory(int layerId) {
  if (layerId >= 0 && layerId < kLayerIds) layerHistory_[layerId].valid = false;
}

}  // namespace ovrak::engine
