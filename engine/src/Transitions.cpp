// Timed changes of a picture: two textures mixed with two weights into one
// target, premultiplied (crossfade) or straight (row mix).
#include <GL/glew.h>

#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

unsigned Renderer::mixTextures(int counterIndex, RenderTarget& target, int width, int height, unsigned from,
                               float fromWeight, unsigned to, float toWeight, unsigned program) {
  checkThread();
  if (width <= 0 || height <= 0) return 0;
  if (!ensureTarget(target, width, height)) return 0;
  const unsigned p = program ? program : programs_.crossfade;
  glUseProgram(p);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, from ? from : transparentTexture_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, to ? to : transparentTexture_);
  glUniform1i(uniforms_.location(p, "uFromTex"), 0);
  glUniform1i(uniforms_.location(p, "uToTex"), 1);
  glUniform1f(uniforms_.location(p, "uFromWeight"), fromWeight);
  glUniform1f(uniforms_.location(p, "uToWeight"), toWeight);
  glDisable(GL_BLEND);
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  countPass(counterIndex, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return target.texture;
}

unsigned Renderer::crossfadeSlot(int slot, unsigned from, float fromWeight, unsigned to, float toWeight) {
  if (slot < 0 || slot >= kSlotIds) return 0;
  const int deck = (slot % 256) / 32;
  const RenderSize size = deckRenderSize(deck);
  return mixTextures(deck + (slot / 256) * 8, slotTarget_[slot], size.width, size.height, from, fromWeight, to,
                     toWeight, programs_.crossfade);
}

unsigned Renderer::crossfadeDeck(int side, unsigned from, float fromWeight, unsigned to, float toWeight) {
  if (side < 0 || side >= kSides) return 0;
  const RenderSize size = deckRenderSize(side & 7);
  return mixTextures(side, blendPair_[side][0], size.width, size.height, from, fromWeight, to, toWeight);
}

unsigned Renderer::mixDeckTransition(int deck, unsigned from, float fromWeight, unsigned to, float toWeight) {
  if (deck < 0 || deck >= kDecks) return 0;
  const RenderSize size = deckRenderSize(deck);
  return mixTextures(deck, deckTransition_[deck], size.width, size.height, from, fromWeight, to, toWeight);
}

unsigned Renderer::mixRow(int layerId, unsigned from, float fromWeight, unsigned to, float toWeight) {
  if (layerId < 0 || layerId >= kRowLayers) return 0;
  const int deck = layerId / 16;
  const RenderSize size = deckRenderSize(deck);
  return mixTextures(deck, row_[layerId], size.width, size.height, from, fromWeight, to, toWeight, programs_.rowMix);
}

}  // namespace ovrak::engine
