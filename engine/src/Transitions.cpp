// Timed changes of a picture: two textures mixed with two weights into one
// target (the shared pass of RendererMix.cpp), premultiplied (crossfade) or
// straight (row mix).
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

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
  return mixTextures(side, blendPair_[side][0], size.width, size.height, from, fromWeight, to, toWeight, 0);
}

unsigned Renderer::mixDeckTransition(int deck, unsigned from, float fromWeight, unsigned to, float toWeight) {
  if (deck < 0 || deck >= kDecks) return 0;
  const RenderSize size = deckRenderSize(deck);
  return mixTextures(deck, deckTransition_[deck], size.width, size.height, from, fromWeight, to, toWeight, 0);
}

unsigned Renderer::mixRow(int layerId, unsigned from, float fromWeight, unsigned to, float toWeight) {
  if (layerId < 0 || layerId >= kRowLayers) return 0;
  const int deck = layerId / 16;
  const RenderSize size = deckRenderSize(deck);
  return mixTextures(deck, row_[layerId], size.width, size.height, from, fromWeight, to, toWeight, programs_.rowMix);
}

}  // namespace ovrak::engine
