// Compositing a deck side: the background, then each layer blended over the
// stack bottom first, ping-ponging between the side's two blend targets.
#include <GL/glew.h>

#include <array>
#include <iostream>
#include <string>

#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

// The caller's per-layer arrays; an index outside them reads as no picture at opacity 0.
struct LayerInputs {
  std::span<const unsigned> textures;
  std::span<const float> opacities;
  std::span<const int> modes;

  bool has(int i) const {
    return i >= 0 && std::size_t(i) < textures.size() && std::size_t(i) < opacities.size() &&
           std::size_t(i) < modes.size();
  }
  unsigned texture(int i) const { return has(i) ? textures[std::size_t(i)] : 0u; }
  float opacity(int i) const { return has(i) ? opacities[std::size_t(i)] : 0.f; }
  int mode(int i) const { return has(i) ? modes[std::size_t(i)] : 0; }
};

bool blendsPartner(const LayerOrderEntry& e) { return e.partner >= 0 && e.layerShown && e.partnerShown; }

}  // namespace

void Renderer::drawBackground(int width, int height) {
  const unsigned p = programs_.background;
  glUseProgram(p);
  glUniform1i(uniforms_.location(p, "uBackgroundType"), backgroundType_);
  glUniform2f(uniforms_.location(p, "uResolution"), float(width), float(height));
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  glUseProgram(0);
}

unsigned Renderer::blendProgramFor(int mode, bool backdropIsTarget) {
  if (mode < 0 || mode >= kLayerBlendModeCount) mode = 0;  // blends as Over
  unsigned& v = blendVariants_[std::size_t(mode + (backdropIsTarget ? kLayerBlendModeCount : 0))];
  if (v == 0) {
    // One full-screen pass per layer: evaluating every mode per pixel costs more
    // than a program per mode. Same source, the mode as a constant; a backdrop
    // that is one of our own targets at the pass's size is fetched unfiltered.
    std::string source = blendSource_;
    const std::size_t eol = source.find('\n');
    const std::string defines = std::string(backdropIsTarget ? "#define BACKDROP_FETCH\n" : "") +
                                "#define BLEND_MODE " + std::to_string(mode) + "\n";
    source.insert(eol == std::string::npos ? 0 : eol + 1, defines);
    v = linkProgram(blendVertexSource_.c_str(), source.c_str());
    if (v == 0) {
      std::cerr << "Renderer: blend mode " << mode << " falls back to the generic blend program" << std::endl;
      v = kFailedProgram;
    } else {
      glUseProgram(v);
      glUniform1i(uniforms_.location(v, "uLayer0Tex"), 0);
      glUniform1i(uniforms_.location(v, "uLayer1Tex"), 1);
    }
  }
  return v == kFailedProgram ? programs_.blend : v;
}

void Renderer::blendLayer(RenderTarget& target, unsigned backdrop, unsigned layer, float opacity, int mode,
                          bool backdropIsTarget) {
  const unsigned p = blendProgramFor(mode, backdropIsTarget);
  glUseProgram(p);
  // No clear: the quad covers every pixel with blending off.
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glUniform1i(uniforms_.location(p, "uBlendMode"), mode);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, backdrop);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, layer);
  glUniform1f(uniforms_.location(p, "uLayer0Opacity"), 1.0f);
  glUniform1f(uniforms_.location(p, "uLayer1Opacity"), opacity);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

unsigned Renderer::compositeLayers(int side, std::span<const LayerOrderEntry> order,
                                   std::span<const unsigned> textures, std::span<const float> opacities,
                                   std::span<const int> modes) {
  checkThread();
  if (side < 0 || side >= kSides) return 0;
  const RenderSize size = deckRenderSize(side & 7);
  const int w = size.width, h = size.height;
  const LayerInputs in{textures, opacities, modes};
  const int n = int(order.size());

  bool needsPartner = false;
  for (const LayerOrderEntry& e : order) needsPartner = needsPartner || blendsPartner(e);
  RenderTarget& out = sideOutput_[side];
  RenderTarget& p0 = blendPair_[side][0];
  RenderTarget& p1 = blendPair_[side][1];
  if (!ensureTarget(out, w, h) || !ensureTarget(p0, w, h) || !ensureTarget(p1, w, h)) return 0;
  if (needsPartner && !ensureTarget(partner_[side], w, h)) return 0;

  // A layer at opacity 0 leaves the backdrop as it was in every mode: it is
  // counted but not drawn. (Beyond 16 entries everything is drawn.)
  std::array<LayerOrderEntry, 16> visible{};
  std::span<const LayerOrderEntry> drawn = order;
  if (shortcuts_ && order.size() <= visible.size()) {
    std::size_t m = 0;
    for (const LayerOrderEntry& e : order)
      if (in.opacity(e.layer) != 0.f) visible[m++] = e;
    drawn = std::span<const LayerOrderEntry>(visible.data(), m);
  }
  int extra = 0;
  for (const LayerOrderEntry& e : order) extra += blendsPartner(e) ? 1 : 0;
  const int shown = int(drawn.size());

  // An empty stack is the background alone: a target that still holds it is kept.
  BackgroundMemo& memo = sideBackground_[std::size_t(side)];
  const BackgroundMemo now{out.texture, w, h, backgroundType_, releasedTargets_};
  const bool kept = shortcuts_ && shown == 0 && memo == now;
  memo = shown == 0 ? now : BackgroundMemo{};
  if (kept) {
    countPass(side, n + 1 + extra);
    return out.texture;
  }

  glViewport(0, 0, w, h);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, shown == 0 ? out.framebuffer : p1.framebuffer);
  // The solid backgrounds are the clear itself: the same pixels without a
  // full-screen shader pass (costly on a software rasteriser).
  switch (backgroundType_) {
    case 1: glClearColor(0.f, 0.f, 0.f, 1.f); break;
    case 2: glClearColor(1.f, 0.f, 1.f, 1.f); break;
    default: glClearColor(0.f, 0.f, 0.f, 0.f); break;
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  if (backgroundType_ < 0 || backgroundType_ > 2) drawBackground(w, h);

  const unsigned blend = programs_.blend;
  glUseProgram(blend);
  glUniform1i(uniforms_.location(blend, "uLayer0Tex"), 0);
  glUniform1i(uniforms_.location(blend, "uLayer1Tex"), 1);
  glBindVertexArray(quadVertexArray_);

  unsigned backdrop = p1.texture;
  for (int i = 0; i < shown; ++i) {
    const LayerOrderEntry& e = drawn[std::size_t(i)];
    RenderTarget& dest = i == shown - 1 ? out : (i % 2 == 0 ? p0 : p1);
    unsigned t = in.texture(e.layer);
    if (blendsPartner(e)) {
      blendLayer(partner_[side], t, in.texture(e.partner), in.opacity(e.partner), in.mode(e.partner));
      t = partner_[side].texture;
    }
    blendLayer(dest, backdrop, t, in.opacity(e.layer), in.mode(e.layer), true);
    backdrop = dest.texture;
  }
  countPass(side, n + 1 + extra);

  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return out.texture;
}

unsigned Renderer::compositeDeck(int side, int count, std::span<const unsigned> textures,
                                 std::span<const float> opacities, std::span<const int> modes) {
  if (count < 0 || side < 0 || side >= kSides) return 0;
  std::array<LayerOrderEntry, 16> order{};
  const int n = count < 16 ? count : 16;
  for (int i = 0; i < n; ++i) order[std::size_t(i)] = LayerOrderEntry{i, -1, true, false};
  return compositeLayers(side, std::span<const LayerOrderEntry>(order.data(), std::size_t(n)), textures, opacities,
                         modes);
}

unsigned Renderer::flattenDeck(int side, unsigned texture) {
  checkThread();
  if (side < 0 || side >= kSides) return 0;
  const RenderSize size = deckRenderSize(side & 7);
  RenderTarget& out = sideOutput_[side];
  if (!ensureTarget(out, size.width, size.height)) return 0;
  sideBackground_[std::size_t(side)] = BackgroundMemo{};
  glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
  glViewport(0, 0, size.width, size.height);
  glClearColor(0.f, 0.f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const unsigned p = programs_.premultiply;
  glUseProgram(p);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture ? texture : transparentTexture_);
  glUniform1i(uniforms_.location(p, "uTexture"), 0);
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  countPass(side, 1);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  return out.texture;
}

unsigned Renderer::unpremultiplySlot(int slot, unsigned texture) {
  if (texture == 0 || slot < 0 || slot >= kSlotIds) return 0;
  const int deck = (slot % 256) / 32;
  const int side = deck + (slot / 256) * 8;
  const RenderSize size = deckRenderSize(deck);
  if (!ensureTarget(slotTarget_[slot], size.width, size.height)) return 0;
  return passThrough(side, programs_.unpremultiply, slotTarget_[slot], size.width, size.height, texture);
}

unsigned Renderer::grayscaleLayer(int layer, unsigned texture, int width, int height) {
  checkThread();
  if (layer < 0 || layer >= kLayerIds || width <= 0 || height <= 0) return 0;
  RenderTarget& t = preview_[layer];
  if (!ensurePreviewTarget(t, width, height)) return 0;
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glClearColor(0.f, 0.f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  const unsigned p = programs_.grayscale;
  glUseProgram(p);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(uniforms_.location(p, "uTexture"), 0);
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  countPass((layer % 128) / 16 + (layer / 128) * 8, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  return t.texture;
}

}  // namespace ovrak::engine
