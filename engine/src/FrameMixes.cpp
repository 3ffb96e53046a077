// The timed mixes of one engine frame: a generator slot's switch-over, a grid
// row's take, a routing deck's pick fade and a deck's card take. Each mixes
// two pictures by the caller's weights into a target of its own at the deck
// size. Engine thread, inside Engine::frame, context current.
#include "ovrak/engine/Engine.h"

namespace ovrak::engine {
namespace {

std::size_t u(int i) { return std::size_t(i); }

}  // namespace

unsigned Engine::crossfadeSlotPictures(int slot, unsigned outgoing, float outgoingWeight, unsigned incoming,
                                       float incomingWeight) {
  if (slot < 0 || slot >= kSlotIds) return 0;
  const int deck = (slot % 256) / 32, side = deck + 8 * (slot / 256);
  const RenderSize size = renderer_->deckRenderSize(deck);
  // The crossfade is exact on the generators' premultiplied pictures; the
  // layer then takes the mix straight, from the slot's own target.
  const unsigned mixed = renderer_->mixTextures(side, slotFadeTargets_[u(slot)], size.width, size.height, outgoing,
                                                outgoingWeight, incoming, incomingWeight, 0);
  return mixed != 0 ? renderer_->unpremultiplySlot(slot, mixed) : 0u;
}

void Engine::releaseSlotFade(int slot) {
  RenderTarget& t = slotFadeTargets_[u(slot)];
  if (t.framebuffer || t.texture) renderer_->destroyTarget(t);
}

unsigned Engine::mixRowPictures(int layer, unsigned main, float mainWeight, unsigned preview, float previewWeight) {
  if (layer < 0 || layer >= kRowLayers) return 0;
  const RenderSize size = renderer_->deckRenderSize(layer / 16);
  return renderer_->mixTextures(layer / 16, rowMixTargets_[u(layer)], size.width, size.height, main, mainWeight,
                                preview, previewWeight, renderer_->programs().rowMix);
}

unsigned Engine::crossfadePick(int side, unsigned from, float fromWeight, unsigned to, float toWeight) {
  if (side < 0 || side >= kSides) return 0;
  const RenderSize size = renderer_->deckRenderSize(side % 8);
  return renderer_->mixTextures(side, pickFadeTargets_[u(side)], size.width, size.height, from, fromWeight, to,
                                toWeight, 0);
}

unsigned Engine::mixDeckTake(int deck, unsigned program, float programWeight, unsigned preview, float previewWeight) {
  if (deck < 0 || deck >= kDecks) return 0;
  const RenderSize size = renderer_->deckRenderSize(deck);
  return renderer_->mixTextures(deck, takeTargets_[u(deck)], size.width, size.height, program, programWeight, preview,
                                previewWeight, 0);
}

void Engine::releaseMixTargets() {
  for (RenderTarget& t : slotFadeTargets_) renderer_->destroyTarget(t);
  for (RenderTarget& t : rowMixTargets_) renderer_->destroyTarget(t);
  for (RenderTarget& t : pickFadeTargets_) renderer_->destroyTarget(t);
  for (RenderTarget& t : takeTargets_) renderer_->destroyTarget(t);
}

}  // namespace ovrak::engine
