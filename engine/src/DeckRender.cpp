// Generator slots, layers and deck sides of one engine frame, rendered as the
// render plan asks. Engine thread, inside Engine::frame, context current.
//
// Passes that other parts of the compositor provide are marked "PASS:" where
// they plug in; until they exist the picture goes on unchanged.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <span>

#include "ovrak/engine/Engine.h"

namespace ovrak::engine {
namespace {

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

float msSince(std::int64_t from) { return float(steadyNs() - from) / 1e6f; }

std::size_t u(int i) { return std::size_t(i); }

// A host may leave any framebuffer, program, texture unit or blending bound.
void resetAfterHost() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

int sideOfSlot(int slot) { return (slot % 256) / 32 + 8 * (slot / 256); }
int sideOfLayer(int layer) { return (layer % 128) / 16 + 8 * (layer / 128); }

}  // namespace

int Engine::stackCount(int side) const {
  return std::clamp(bridge_.plan().layerCount[u(side)], 1, 16);
}

int Engine::stackLayer(int deck, int bank, int position) const {
  const CompositorPlan& plan = bridge_.plan();
  int l = position;
  if (bank == 0 && deck == plan.soloDeck && plan.soloLayer >= 0) l = plan.soloLayer % 16;
  return 16 * (deck + 8 * bank) + l;
}

void Engine::buildFramePlan(const CompositorPlan& plan) {
  renderNeeds_ = gatherRenderNeeds(plan, publishPool_.enabled, bridge_.workbench.isReady());
  addPictureRequests(plan, double(steadyNs()) / 1e9);
  WatchedTarget watched;
  if (renderNeeds_.hasWatchedTarget) {
    watched.valid = true;
    watched.kind = renderNeeds_.watchedKind;
    watched.index = renderNeeds_.watchedIndex;
    watched.span = plan.selection.span;
  }
  *renderPlan_ = buildRenderPlan(plan, slotPairs_->data(), watched, renderNeeds_.watchedDecks, plan.mapping,
                                 renderNeeds_.deckWindows, renderNeeds_.watchedOutputs, renderNeeds_.watchedPreviews);
}

void Engine::processSlots(const CompositorPlan& plan) {
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  std::array<SlotPair, kSlotPairs>& pairs = *slotPairs_;

  // Layers whose content generator takes the picture beneath it wait for their place in the stack.
  f.effectInput.fill(false);
  f.sharedEffectInput.fill(false);
  for (int d = 0; d < 8; ++d) {
    if (rp.routingActive[u(d)]) continue;
    for (int b = 0; b < 2; ++b) {
      const int side = d + 8 * b;
      if (!rp.sideNeeded(side)) continue;
      const int n = stackCount(side);
      for (int i = 0; i < n; ++i) {
        const int L = stackLayer(d, b, i), s = 2 * L;
        if (!plan.layerPresent[u(L)]) continue;
        const GeneratorHost* onAir = pairs[u(s)].onAirSource().host();
        const GeneratorHost* standby = pairs[u(s)].standby().host();
        f.effectInput[u(L)] = (rp.renderOnAir[u(s)] && onAir && onAir->isEffect()) ||
                              (rp.renderStandby[u(s)] && standby && standby->isEffect());
        if (b == 1 && plan.slotMirrored[u(s)]) f.sharedEffectInput[u(L)] = f.effectInput[u(L - 128)];
      }
    }
  }

  routeTaps_->beginFrame(renderer_->releasedTargets());
  routeTaps_->stamp(renderer_->releasedTargets());
  f.onAir.fill(0);
  f.standby.fill(0);
  f.watchedEffectPicture = 0;
  f.programEffects.fill(0);

  const unsigned transparent = renderer_->transparentTexture();
  auto independent = [&](int s) { return s % 2 == 1 || !f.effectInput[u(s / 2)]; };
  auto previewSlots = [&](int d) { return bridge_.hasPreview[u(d)] || bridge_.banksSwapped[u(d)]; };
  for (int s = 0; s < 256; ++s)
    if (independent(s)) renderSlotSides(s, transparent);
  for (int d = 0; d < 8; ++d)
    if (previewSlots(d))
      for (int s = 256 + 32 * d; s < 288 + 32 * d; ++s)
        if (independent(s)) renderSlotSides(s, transparent);

  // PASS: the library preview player (Source::updateLibraryPreview) plays here.

  for (int s = 0; s < 256; ++s)
    if (independent(s)) {
      finishSlot(s);
      applySlotRack(s);
    }
  for (int d = 0; d < 8; ++d)
    if (previewSlots(d))
      for (int s = 256 + 32 * d; s < 288 + 32 * d; ++s)
        if (independent(s)) {
          finishSlot(s);
          applySlotRack(s);
        }

  // Preview slots that play their program twin's generator show its picture.
  for (int d = 0; d < 8; ++d) {
    if (!rp.previewNeeded[u(d)]) continue;
    for (int s = 256 + 32 * d; s < 288 + 32 * d; ++s)
      if (plan.slotMirrored[u(s)] && (s % 2 == 1 || !f.sharedEffectInput[u(s / 2)]))
        slotTextures_[u(s)] = slotTextures_[u(s - 256)];
  }

  // PASS: EngineBridge::tickRowFades (render plan, on-air pictures) advances the row fades here.
}

void Engine::renderSlotSides(int slot, unsigned input) {
  const RenderPlan& rp = *renderPlan_;
  const int L = slot / 2;
  if (!bridge_.plan().layerPresent[u(L)] ||
      !(rp.sideNeeded(sideOfSlot(slot)) || rp.renderOnAir[u(slot)] || rp.renderStandby[u(slot)])) {
    slotCpuMs_[u(slot)] = 0.f;
    return;
  }
  const std::int64_t t = steadyNs();
  slotTimers_[u(slot)].begin();
  SlotPair& pair = (*slotPairs_)[u(slot)];
  FramePictures& f = *pictures_;
  if (rp.renderOnAir[u(slot)]) f.onAir[u(slot)] = renderSlot(pair.onAirSource().host(), slot, input);
  if (rp.renderStandby[u(slot)]) f.standby[u(slot)] = renderSlot(pair.standby().host(), slot, input);
  slotTimers_[u(slot)].end();
  cpuSmooth(slotCpuMs_[u(slot)], msSince(t));
}

unsigned Engine::renderSlot(GeneratorHost* host, int slot, unsigned input) {
  if (!host) return 0;
  unsigned inputs[1] = {0};
  std::span<const unsigned> list;
  if (host->isEffect()) {
    // A mask generator always keys the white picture.
    inputs[0] = slot % 2 == 1 ? renderer_->whiteTexture() : input;
    list = std::span<const unsigned>(inputs, 1);
    routeTaps_->stamp(renderer_->releasedTargets());
  }
  unsigned picture = 0;
  const bool ok = host->render(list, picture);
  resetAfterHost();
  const int draws = host->routeDraws();
  for (int i = 0; i < draws; ++i) renderer_->addPassCount(sideOfSlot(slot), 1);
  return ok ? picture : 0u;
}

void Engine::finishSlot(int slot) {
  const CompositorPlan& plan = bridge_.plan();
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  const int L = slot / 2, d = (L % 128) / 16;
  if (slot >= 256 && plan.deckPreview[u(d)] && plan.slotMirrored[u(slot)]) return;
  SlotPair& pair = (*slotPairs_)[u(slot)];
  const bool sideExists = slot < 256 ? plan.deckLive[u(d)] : plan.deckPreview[u(d)];
  if ((!sideExists || !plan.layerPresent[u(L)]) && pair.fadeState == 0 && !pairHasPendingReady(pair)) return;
  // PASS: SlotPair::tick (dt, on-air picture present) advances the switch-over fade here.
  unsigned picture = f.onAir[u(slot)];
  if (pair.fadeState != 0 && (rp.renderOnAir[u(slot)] || rp.renderStandby[u(slot)])) {
    // PASS: Renderer::crossfadeSlot (slot, standby, outgoing weight, on air, on-air weight).
    // Until it exists the outgoing picture holds while the new one has none.
    if (picture == 0) picture = f.standby[u(slot)];
  }
  // Generators hand premultiplied pictures; the layer works on straight alpha.
  slotTextures_[u(slot)] = renderer_->unpremultiplySlot(slot, picture);
}

void Engine::applySlotRack(int slot) {
  unsigned& picture = slotTextures_[u(slot)];
  if (picture != 0) picture = runRack(3 * (slot / 2) + slot % 2, picture, false, false, false, true);
}

int Engine::collectRack(int target, std::array<RackEntry, 8>& entries) {
  if (target < 0 || target >= 784) return 0;
  const std::uint8_t bits = renderPlan_->effectMask[u(target)];
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(bits >> i & 1u)) continue;
    const int e = 8 * target + i;
    if (e > 6271) continue;
    Source* src = bridge_.effectSource(e);
    if (!src || !src->holdsGenerator() || !src->host() || !src->host()->isLoaded()) continue;
    entries[u(n++)] = RackEntry{src->host(), bridge_.effectRecord(e).mix, i};
  }
  return n;
}

unsigned Engine::runRack(int target, unsigned picture, bool master, bool ownKey, bool keepStraight,
                         bool mayCapture) {
  (void)master;
  (void)ownKey;
  (void)keepStraight;
  (void)mayCapture;
  if (picture == 0 || target < 0 || target >= 784 || renderPlan_->effectMask[u(target)] == 0) return picture;
  std::array<RackEntry, 8> entries{};
  if (collectRack(target, entries) == 0) return picture;
  routeTaps_->stamp(renderer_->releasedTargets());
  // PASS: Renderer::runEffectChain (side, key, picture, size, entries, ...) with the watched-effect
  // capture and the palette snapshot tap. Until it exists a rack hands its picture on.
  return picture;
}

unsigned Engine::previewTwinTexture(int layer) {
  const int d = (layer % 128) / 16;
  const int p = 2 * (128 + 16 * d + layer % 16);
  if (bridge_.plan().deckPreview[u(d)] && bridge_.plan().slotMirrored[u(p)]) return slotTextures_[u(p - 256)];
  return slotTextures_[u(p)];
}

void Engine::renderLayer(int layer) {
  const CompositorPlan& plan = bridge_.plan();
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  const int L = layer, d = (L % 128) / 16, side = sideOfLayer(L), s = 2 * L;
  f.layerPicture[u(L)] = renderer_->transparentTexture();
  const bool sideExists = side < 8 ? plan.deckLive[u(d)] : plan.deckPreview[u(d)];
  if (!sideExists || !plan.layerPresent[u(L)] || !rp.sideNeeded(side)) {
    // PASS: Renderer::resetLayerHistory (L) when the side is not needed.
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  unsigned content = slotTextures_[u(s)];
  f.drawn[u(s)] = content;
  // PASS: the grid-row mix (EngineBridge::rowWeights, Renderer::mixRow with previewTwinTexture)
  // for a linked row, with its opacity override.
  const bool produced = rp.layerDrawn[u(L)] || rp.drawnForRouter[u(L)];
  bool hasFx = false;
  for (const std::int32_t k : plan.fxKind[u(L)]) hasFx = hasFx || (k >= 1 && k <= 11);
  if (content == 0) {
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  if (!produced && !hasFx) {
    if (L == f.watchedLayer) f.watchedLayerPicture = content;
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  if (produced && !rp.routingActive[u(d)]) {
    // PASS: Renderer::maskLayer before the whole-layer rack when fxMasked is set.
    content = runRack(3 * L + 2, content, false, false, false, false);
  }
  const std::int64_t t = steadyNs();
  if (hasFx) layerTimers_[u(L)].begin();
  // PASS: Renderer::layerFx (L, content, LayerFxInput, watched, &rack picture): mask, built-in
  // rack, colour stage, slot opacity, premultiplied into the layer output.
  const unsigned out = content;
  if (hasFx) {
    layerTimers_[u(L)].end();
    cpuSmooth(layerCpuMs_[u(L)], msSince(t));
  } else {
    layerCpuMs_[u(L)] = 0.f;
  }
  if (L == f.watchedLayer) f.watchedLayerPicture = content;
  if (produced && out != 0) f.layerPicture[u(L)] = f.layerOutput[u(L)] = out;
}

unsigned Engine::blendStack(int deck, int bank, int count) {
  const CompositorPlan& plan = bridge_.plan();
  const RenderPlan& rp = *renderPlan_;
  const FramePictures& f = *pictures_;
  count = std::clamp(count, 0, 16);
  std::array<unsigned, 16> textures{};
  std::array<float, 16> opacities{};
  std::array<int, 16> modes{};
  std::array<bool, 16> onto{};
  std::array<bool, 16> shown{};
  for (int k = 0; k < count; ++k) {
    const int L = stackLayer(deck, bank, k);
    const bool drawn = rp.layerDrawn[u(L)];
    textures[u(k)] = drawn ? f.layerPicture[u(L)] : renderer_->transparentTexture();
    opacities[u(k)] = drawn ? plan.layerOpacity[u(L)] : 0.f;
    modes[u(k)] = plan.blendMode[u(L)];
    onto[u(k)] = rp.ontoBelowActive[u(L)];
    shown[u(k)] = drawn;
  }
  std::array<LayerOrderEntry, 16> order{};
  int n = 0;
  for (int k = 0; k < count;) {
    LayerOrderEntry e{k, -1, shown[u(k)], false};
    if (k + 1 < count && onto[u(k + 1)]) {
      e.partner = k + 1;
      e.partnerShown = shown[u(k)] && shown[u(k + 1)];
      k += 2;
    } else {
      k += 1;
    }
    order[u(n++)] = e;
  }
  const std::size_t c = u(count);
  return renderer_->compositeLayers(deck + 8 * bank, std::span<const LayerOrderEntry>(order.data(), u(n)),
                                    std::span<const unsigned>(textures.data(), c),
                                    std::span<const float>(opacities.data(), c), std::span<const int>(modes.data(), c));
}

unsigned Engine::renderDeckSide(int deck, int bank) {
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  const int side = deck + 8 * bank;
  unsigned composite = 0;
  if (rp.routingActive[u(deck)]) {
    auto pickPicture = [&](int pick) -> unsigned {
      if (pick < 0 || pick > 15 || !rp.layerDrawn[u(16 * side + pick)]) return 0;
      return f.layerOutput[u(16 * side + pick)];
    };
    unsigned picture = pickPicture(rp.pick[u(side)]);
    if (rp.pickOther[u(side)] >= 0) {
      // PASS: Renderer::crossfadeDeck (side, other, 1 - t, pick, t). Until it exists the side cuts half way.
      if (rp.pickFade[u(side)] < 0.5f) picture = pickPicture(rp.pickOther[u(side)]);
    }
    if (picture == 0) picture = renderer_->transparentTexture();
    const float one = 1.f;
    const int normal = 0;
    composite = renderer_->compositeDeck(side, 1, std::span<const unsigned>(&picture, 1),
                                         std::span<const float>(&one, 1), std::span<const int>(&normal, 1));
  } else {
    const int count = stackCount(side);
    for (int i = 0; i < count; ++i) {
      const int L = stackLayer(deck, bank, i);
      if (f.sharedEffectInput[u(L)]) {
        slotTextures_[u(2 * L)] = f.drawn[u(2 * L - 256)];
        renderLayer(L);
      } else if (f.effectInput[u(L)]) {
        unsigned input = 0;
        if (i > 0 && rp.ontoBelowActive[u(L)]) {
          const int below = stackLayer(deck, bank, i - 1);
          input = rp.layerDrawn[u(below)] ? f.layerPicture[u(below)] : 0u;
        } else {
          input = blendStack(deck, bank, i);
        }
        if (input == 0) input = renderer_->transparentTexture();
        renderSlotSides(2 * L, input);
        finishSlot(2 * L);
        applySlotRack(2 * L);
        renderLayer(L);
      }
    }
    composite = blendStack(deck, bank, count);
  }

  if (renderPlan_->effectMask[u(768 + side)] != 0) {
    const std::int64_t t = steadyNs();
    if (bank == 0) deckTimers_[u(deck)].begin();
    composite = runRack(768 + side, composite, true, false, false, true);
    if (bank == 0) {
      deckTimers_[u(deck)].end();
      masterRackMs_[u(deck)] += msSince(t);
    }
  }

  const std::int64_t t = steadyNs();
  sideTimers_[u(side)].begin();
  // PASS: Renderer::deckFx (side, composite, master rack, hue and saturation, palette), and the
  // palette snapshot of a deck side.
  const unsigned out = composite;
  sideTimers_[u(side)].end();
  if (bank == 0)
    f.programDeckMs += msSince(t);
  else
    f.previewDeckMs[u(deck)] += msSince(t);
  return out;
}

void Engine::renderMaskPreviews() {
  const CompositorPlan& plan = bridge_.plan();
  FramePictures& f = *pictures_;
  f.maskPreview.fill(0);
  auto preview = [&](int L) {
    const unsigned mask = slotTextures_[u(2 * L + 1)];
    if (!plan.layerPresent[u(L)] || mask == 0) return;
    const RenderSize size = renderer_->deckRenderSize((L % 128) / 16);
    f.maskPreview[u(L)] = renderer_->grayscaleLayer(L, mask, size.width, size.height);
  };
  for (int L = 0; L < 128; ++L)
    if (plan.deckLive[u(L / 16)]) preview(L);
  for (int d = 0; d < 8; ++d) {
    if (!(bridge_.hasPreview[u(d)] || bridge_.banksSwapped[u(d)]) || !plan.deckPreview[u(d)]) continue;
    for (int L = 128 + 16 * d; L < 144 + 16 * d; ++L) preview(L);
  }
}

void Engine::pickWatchedLayer() {
  const CompositorPlan& plan = bridge_.plan();
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  f.pickPicture = 0;
  if (!rp.layerWatched) return;
  int L = -1;
  if (plan.selection.kind == 1) L = plan.selection.index;
  if (plan.selection.kind == 4) L = plan.selection.index / 8 / 3;
  if (L < 0 || L > 255) return;
  unsigned content = L < 128 && f.rowMix[u(L)] ? f.rowMix[u(L)] : slotTextures_[u(2 * L)];
  if (content != 0 && !rp.routingActive[u((L % 128) / 16)])
    content = runRack(3 * L + 2, content, false, true, true, true);
  // PASS: Renderer::maskLayer for the pick and Renderer::pickFx (L, content, LayerFxInput).
  f.pickPicture = content;
  if (rp.watchedEffectLast >= 0 && rp.watchedEffectLast / 8 == 3 * L + 2) f.watchedEffectPicture = f.pickPicture;
}

void Engine::compositeFrame(const CompositorPlan& plan) {
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  f.rowMix.fill(0);
  f.layerOutput.fill(0);
  f.drawn.fill(0);
  f.layerPicture.fill(renderer_->transparentTexture());
  f.deckPicture.fill(0);
  f.previewPicture.fill(0);
  f.deckOutput.fill(0);
  f.previewReady.fill(false);
  f.previewFading.fill(false);
  f.visited.fill(false);
  f.programDeckMs = 0.f;
  f.previewDeckMs.fill(0.f);
  masterRackMs_.fill(0.f);
  const bool watchesContent = renderNeeds_.hasWatchedTarget && renderNeeds_.watchedKind == 2 &&
                              renderNeeds_.watchedIndex >= 0 && renderNeeds_.watchedIndex <= 255;
  f.watchedLayer = watchesContent ? renderNeeds_.watchedIndex : -1;
  f.watchedLayerPicture = 0;

  // Layers that take no picture from below render before any deck.
  auto independent = [&](int L) {
    return !f.effectInput[u(L)] && !f.sharedEffectInput[u(L)] && rp.layerInputDeck[u(L)] < 0;
  };
  for (int L = 0; L < 128; ++L)
    if (independent(L)) renderLayer(L);
  for (int d = 0; d < 8; ++d)
    if (bridge_.hasPreview[u(d)] || bridge_.banksSwapped[u(d)])
      for (int L = 128 + 16 * d; L < 144 + 16 * d; ++L)
        if (independent(L)) renderLayer(L);

  for (int k = 0; k < std::clamp(rp.deckOrderCount, 0, 8); ++k) {
    const int d = rp.deckOrder[u(k)];
    if (d < 0 || d > 7) continue;
    if (rp.routingActive[u(d)]) {
      for (int b = 0; b < 2; ++b) {
        const int side = d + 8 * b;
        if (!rp.sideNeeded(side)) continue;
        for (int l = 0; l < 16; ++l) {
          const int L = 16 * side + l, e = rp.layerInputDeck[u(L)];
          if (e < 0 || e > 7) continue;
          const bool pick = l == rp.pick[u(side)] || l == rp.pickOther[u(side)];
          unsigned input = 0;
          if (pick)
            input = (rp.deckCycles[u(d)] >> e & 1) ? previousDeckOutput_[u(e)] : f.deckOutput[u(e)];
          else
            input = f.deckOutput[u(e)] ? f.deckOutput[u(e)] : previousDeckOutput_[u(e)];
          unsigned& slotPicture = slotTextures_[u(2 * L)];
          slotPicture = renderer_->unpremultiplySlot(2 * L, input);
          if (slotPicture != 0) slotPicture = runRack(3 * L, slotPicture, false, false, false, true);
          renderLayer(L);
        }
      }
    }
    if (rp.programNeeded[u(d)]) f.deckPicture[u(d)] = renderDeckSide(d, 0);
    if (rp.previewNeeded[u(d)]) {
      f.previewPicture[u(d)] = renderDeckSide(d, 1);
    } else if (rp.previewRow[u(d)] >= 0 && rp.previewRow[u(d)] <= 15) {
      const int p = 2 * (128 + 16 * d + rp.previewRow[u(d)]);
      const unsigned cell = plan.slotMirrored[u(p)] && plan.deckPreview[u(d)] ? slotTextures_[u(p - 256)]
                                                                              : slotTextures_[u(p)];
      f.previewPicture[u(d)] = renderer_->flattenDeck(8 + d, cell);
    }
    // PASS: EngineBridge::previewReady / previewSwapPending set the preview flags, and
    // EngineBridge::tickCardFade with Renderer::mixDeckTransition mixes a card take. Until they
    // exist the program side stays on air.
    f.visited[u(d)] = true;
    f.deckOutput[u(d)] = f.deckPicture[u(d)];
  }
  // PASS: EngineBridge::tickCardFade for the decks not visited, publishCardFades, publishRowFades.

  cpuSmooth(deckPassCpuMs_, f.programDeckMs);
  for (int d = 0; d < 8; ++d)
    if (rp.previewNeeded[u(d)]) cpuSmooth(previewDeckMs_[u(d)], f.previewDeckMs[u(d)]);
  previousDeckOutput_ = f.deckOutput;

  // PASS: the workbench renders here.
  const double nowSeconds = double(steadyNs()) / 1e9;
  if (thumbCapture.bank0Decks != 0 || thumbCapture.bank1Decks != 0 || thumbCapture.inFlight() > 0) {
    std::array<unsigned, 16> sides{};
    std::array<int, 8> widths{}, heights{};
    for (int d = 0; d < 8; ++d) {
      sides[u(d)] = f.deckPicture[u(d)];
      sides[u(8 + d)] = f.previewPicture[u(d)];
      const RenderSize size = renderer_->deckRenderSize(d);
      widths[u(d)] = size.width;
      heights[u(d)] = size.height;
    }
    // PASS: a grid cell request waits for EngineBridge::rowReady and its rows' fades.
    thumbCapture.serve(sides, widths, heights, f.previewReady, f.previewFading, nowSeconds,
                       [this](int deck, int bank, int row) { return slotTextureOf(deck, bank, row); });
  }
  if (paletteSnapshot.pending()) paletteSnapshot.afterRender(nowSeconds);
  // PASS: LED sampling and the library preview's slot request run here.
  pickWatchedLayer();
  renderMaskPreviews();
  renderMaster();
}

}  // namespace ovrak::engine
