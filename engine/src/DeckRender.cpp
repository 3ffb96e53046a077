// Generator slots, layers and deck sides of one engine frame, rendered as the
// render plan asks. Engine thread, inside Engine::frame, context current.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <span>

#include "ovrak/engine/Engine.h"
#include "ovrak/engine/PaletteSnapshot.h"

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
// The deck side an effect target belongs to: a layer's, or a master's own.
int sideOfTarget(int target) { return target >= 768 ? target - 768 : sideOfLayer(target / 3); }

// The effect-rack tap's callback: the user pointer is the frame's tap data.
void paletteTapCallback(void* user, unsigned texture) {
  Engine::paletteCaptureTap(*static_cast<const PaletteTapData*>(user), texture);
}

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
  f.rackMs.fill(0.f);
  f.rackMeasured.fill(false);

  const unsigned transparent = renderer_->transparentTexture();
  auto independent = [&](int s) { return s % 2 == 1 || !f.effectInput[u(s / 2)]; };
  auto previewSlots = [&](int d) { return bridge_.hasPreview[u(d)] || bridge_.banksSwapped[u(d)]; };
  for (int s = 0; s < 256; ++s)
    if (independent(s)) renderSlotSides(s, transparent);
  for (int d = 0; d < 8; ++d)
    if (previewSlots(d))
      for (int s = 256 + 32 * d; s < 288 + 32 * d; ++s)
        if (independent(s)) renderSlotSides(s, transparent);

  playLibraryPreview();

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

  bridge_.tickRowFades(rp.renderOnAir, f.onAir);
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
  if ((!sideExists || !plan.layerPresent[u(L)]) && pair.fadeState == SlotPair::kIdle && !pairHasPendingReady(pair))
    return;
  const unsigned onAir = f.onAir[u(slot)];
  pair.tick(lastDt_, onAir != 0);
  if (pair.fadeState != SlotPair::kIdle && (rp.renderOnAir[u(slot)] || rp.renderStandby[u(slot)])) {
    // The outgoing generator plays on the standby source, the incoming one on air.
    const unsigned standby = f.standby[u(slot)];
    const unsigned mixed = crossfadeSlotPictures(slot, standby, pair.outgoingWeight(), onAir, pair.onAirWeight());
    if (mixed != 0) {
      slotTextures_[u(slot)] = mixed;
      return;
    }
    // A mix that cannot be made shows whichever picture there is.
    slotTextures_[u(slot)] = renderer_->unpremultiplySlot(slot, onAir != 0 ? onAir : standby);
    return;
  }
  releaseSlotFade(slot);
  // Generators hand premultiplied pictures; the layer works on straight alpha.
  slotTextures_[u(slot)] = renderer_->unpremultiplySlot(slot, onAir);
}

unsigned Engine::crossfadeSlotPictures(int slot, unsigned outgoing, float outgoingWeight, unsigned incoming,
                                       float incomingWeight) {
  // The crossfade is exact on the generators' premultiplied pictures and lands
  // in the slot's target; the layer takes it straight from the fade's own.
  const unsigned mixed = renderer_->crossfadeSlot(slot, outgoing, outgoingWeight, incoming, incomingWeight);
  if (mixed == 0) return 0;
  const RenderSize size = renderer_->deckRenderSize((slot % 256) / 32);
  return renderer_->passThrough(sideOfSlot(slot), renderer_->programs().unpremultiply, slotFadeTargets_[u(slot)],
                                size.width, size.height, mixed);
}

void Engine::releaseSlotFade(int slot) {
  RenderTarget& t = slotFadeTargets_[u(slot)];
  if (t.framebuffer || t.texture) renderer_->destroyTarget(t);
}

void Engine::releaseSlotFades() {
  for (int s = 0; s < kSlotIds; ++s) releaseSlotFade(s);
}

void Engine::applySlotRack(int slot) {
  unsigned& picture = slotTextures_[u(slot)];
  if (picture != 0) picture = runRack(3 * (slot / 2) + slot % 2, picture, false, false, false, true);
}

int Engine::collectRack(int target, std::array<EffectChainEntry, 8>& entries) {
  if (target < 0 || target >= 784) return 0;
  const std::uint8_t bits = renderPlan_->effectMask[u(target)];
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(bits >> i & 1u)) continue;
    const int e = 8 * target + i;
    if (e > 6271) continue;
    Source* src = bridge_.effectSource(e);
    if (!src || !src->holdsGenerator() || !src->host() || !src->host()->isLoaded()) continue;
    entries[u(n++)] = EffectChainEntry{src->host(), bridge_.effectRecord(e).mix, i};
  }
  return n;
}

unsigned Engine::runRack(int target, unsigned picture, bool master, bool ownKey, bool keepStraight,
                         bool mayCapture) {
  if (target < 0 || target >= 784) return picture;
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  const bool capturing = mayCapture && rp.watchedEffectLast >= 0 && rp.watchedEffectLast / 8 == target;
  const int captureIndex = capturing ? rp.watchedEffectLast % 8 : -1;
  const int side = sideOfTarget(target), deck = side % 8;
  const RenderSize size = renderer_->deckRenderSize(deck);
  // The pick keeps its own chain targets, so it never disturbs the layer's.
  const int key = ownKey ? kPickChainKeyBase + target : target;
  int snapshotIndex = -1;
  if (!ownKey && paletteSnapshot.pending() && !paletteSnapshot.captured() &&
      paletteSnapshot.target().kind == PaletteTarget::kEffectSlot && paletteSnapshot.target().effectSlot / 8 == target)
    snapshotIndex = paletteSnapshot.target().effectSlot % 8;
  PaletteTapData tapData{renderer_.get(), &paletteSnapshot, size.width, size.height};

  // A rack that runs nothing still answers the watched effect and the palette capture.
  auto unchanged = [&] {
    if (capturing) captureRackInput(side, key, picture, size, master);
    if (snapshotIndex >= 0 && picture != 0) {
      if (master)
        paletteSnapshot.capture(picture, size.width, size.height);
      else
        paletteCaptureTap(tapData, picture);
    }
    return picture;
  };
  if (rp.effectMask[u(target)] == 0 || picture == 0) return unchanged();
  std::array<EffectChainEntry, 8> entries{};
  const int n = collectRack(target, entries);
  if (n == 0) return unchanged();

  // The watched effect shows the rack as it stands after the last live effect up to it.
  int capturePoint = -1;
  if (capturing)
    for (int i = 0; i < n; ++i)
      if (entries[u(i)].rackPosition <= captureIndex) capturePoint = std::max(capturePoint, entries[u(i)].rackPosition);

  const int rackIndex = target < 768 && side == 0 ? 3 * ((target / 3) % 16) + target % 3 : -1;
  const std::int64_t t = steadyNs();
  if (rackIndex >= 0) rackTimers_[u(rackIndex)].begin();
  routeTaps_->stamp(renderer_->releasedTargets());
  const EffectTap tap{snapshotIndex, &paletteTapCallback, &tapData};
  unsigned captured = 0;
  const unsigned out = renderer_->runEffectChain(side, key, picture, size.width, size.height, entries.data(), n, master,
                                                 capturePoint, capturing ? &captured : nullptr, keepStraight ? 1 : -1,
                                                 snapshotIndex >= 0 ? &tap : nullptr);
  if (rackIndex >= 0) {
    rackTimers_[u(rackIndex)].end();
    f.rackMs[u(rackIndex)] += msSince(t);
    f.rackMeasured[u(rackIndex)] = true;
  }
  if (capturing) {
    if (captured != 0)
      f.watchedEffectPicture = captured;
    else if (capturePoint == -1)
      captureRackInput(side, key, picture, size, master);
  }
  const bool programSide = target < 768 ? target / 3 < 128 : target < 776;
  if (!ownKey && programSide) f.programEffects[u(deck)] = std::uint16_t(f.programEffects[u(deck)] + n);
  return out;
}

void Engine::captureRackInput(int side, int key, unsigned picture, RenderSize size, bool premultiplied) {
  FramePictures& f = *pictures_;
  if (picture == 0) {
    f.watchedEffectPicture = 0;
    return;
  }
  // A premultiplied copy of the rack's input; a master's input is premultiplied already.
  f.watchedEffectPicture = renderer_->copyForEffects(side, key, picture, size.width, size.height, !premultiplied);
}

unsigned Engine::previewTwinTexture(int layer) {
  const int d = (layer % 128) / 16;
  const int p = 2 * (128 + 16 * d + layer % 16);
  if (bridge_.plan().deckPreview[u(d)] && bridge_.plan().slotMirrored[u(p)]) return slotTextures_[u(p - 256)];
  return slotTextures_[u(p)];
}

FxRackParams Engine::layerFxRack(int layer) const {
  const CompositorPlan& plan = bridge_.plan();
  FxRackParams rack;
  rack.effect = plan.fxKind[u(layer)];
  rack.amount = plan.fxAmount[u(layer)];
  rack.character = plan.fxCharacter[u(layer)];
  rack.time = float(scaledClock_);
  return rack;
}

// The layer's colour stage and built-in rack, without opacity or mask.
LayerFxInput Engine::layerFxInput(int layer) const {
  const CompositorPlan& plan = bridge_.plan();
  LayerFxInput in;
  in.maskTexture = 0;
  in.hue = plan.layerHue[u(layer)];
  in.saturation = plan.layerSaturation[u(layer)];
  in.palette = plan.layerPalette[u(layer)];
  in.rack = layerFxRack(layer);
  return in;
}

AutoMask Engine::layerAutoMask(int layer) const {
  const CompositorPlan& plan = bridge_.plan();
  return AutoMask{plan.autoMask[u(layer)], plan.autoMaskThreshold[u(layer)], plan.autoMaskSoftness[u(layer)]};
}

bool Engine::snapshotWants(std::int32_t kind, int index) const {
  if (!paletteSnapshot.pending() || paletteSnapshot.captured()) return false;
  const PaletteTarget& t = paletteSnapshot.target();
  if (t.kind != kind) return false;
  return kind == PaletteTarget::kLayer ? t.layer == index : t.deckSide == index;
}

void Engine::captureSnapshot(unsigned scratchPicture, int deck) {
  const RenderSize size = renderer_->deckRenderSize(deck);
  paletteSnapshot.capture(scratchPicture, size.width, size.height);
  renderer_->releaseScratch();
}

void Engine::renderLayer(int layer) {
  const CompositorPlan& plan = bridge_.plan();
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  const int L = layer, d = (L % 128) / 16, side = sideOfLayer(L), s = 2 * L;
  f.layerPicture[u(L)] = renderer_->transparentTexture();
  const bool sideExists = side < 8 ? plan.deckLive[u(d)] : plan.deckPreview[u(d)];
  if (!sideExists || !plan.layerPresent[u(L)]) {
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  if (!rp.sideNeeded(side)) {
    // Its effects start clean when the side is needed again.
    renderer_->resetLayerHistory(L);
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  unsigned content = slotTextures_[u(s)];
  f.drawn[u(s)] = content;
  // A grid row being taken shows its preview twin over the main picture.
  float opacity = plan.slotOpacity[u(s)];
  float mainWeight = 1.f, previewWeight = 0.f;
  if (L < 128 && rp.rowPreviewLinked[u(L)] && bridge_.rowWeights(d, L % 16, mainWeight, previewWeight)) {
    const unsigned twin = previewTwinTexture(L);
    unsigned row = content;
    if (previewWeight >= 1.f && mainWeight <= 0.f)
      row = twin;
    else if (previewWeight > 0.f || mainWeight < 1.f)
      row = renderer_->mixRow(L, content, mainWeight, twin, previewWeight);
    f.rowMix[u(L)] = content = row;
    const int twinSlot = 2 * (128 + 16 * d + L % 16);
    const float k = previewWeight / std::max(0.000001f, previewWeight + mainWeight);
    opacity = (1.f - k) * plan.slotOpacity[u(s)] + k * plan.slotOpacity[u(twinSlot)];
  }
  const bool produced = rp.layerDrawn[u(L)] || rp.drawnForRouter[u(L)];
  LayerFxInput in = layerFxInput(L);
  const bool hasFx = anyFxEffect(in.rack.effect);
  if (content == 0) {
    renderer_->resetLayerHistory(L);
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  const bool snapshot = snapshotWants(PaletteTarget::kLayer, L);
  if (!produced && !hasFx && !snapshot) {
    if (L == f.watchedLayer) f.watchedLayerPicture = content;
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  const bool routing = rp.routingActive[u(d)];
  if (!routing) {
    in.opacity = opacity;
    const unsigned mask = slotTextures_[u(s + 1)];
    if (mask != 0 && plan.slotOpacity[u(s + 1)] > 0.f) {
      in.maskTexture = mask;
      in.maskOpacity = plan.slotOpacity[u(s + 1)];
    }
    in.autoMask = layerAutoMask(L);
  }
  if (produced && !routing) {
    // A masked whole-layer rack sees the layer already cut by its mask.
    std::array<EffectChainEntry, 8> entries{};
    if (rp.fxMasked[u(L)] && (in.maskTexture != 0 || in.autoMask.on) && collectRack(3 * L + 2, entries) > 0) {
      const unsigned masked = renderer_->maskLayer(L, content, in.maskTexture, in.maskOpacity, in.autoMask, false);
      if (masked != 0) {
        content = masked;
        in.maskTexture = 0;
        in.autoMask.on = false;
      }
    }
    content = runRack(3 * L + 2, content, false, false, false, false);
  }
  if (!produced && !hasFx) {  // only the palette snapshot wants this layer
    captureSnapshot(renderer_->layerFxToScratch(L, content, in), d);
    if (L == f.watchedLayer) f.watchedLayerPicture = content;
    layerCpuMs_[u(L)] = 0.f;
    return;
  }
  const std::int64_t t = steadyNs();
  if (hasFx) layerTimers_[u(L)].begin();
  unsigned rackPicture = 0;
  const unsigned out = renderer_->layerFx(L, content, in, L == f.watchedLayer, &rackPicture);
  if (hasFx) {
    layerTimers_[u(L)].end();
    cpuSmooth(layerCpuMs_[u(L)], msSince(t));
  } else {
    layerCpuMs_[u(L)] = 0.f;
  }
  if (snapshot) captureSnapshot(renderer_->layerFxToScratch(L, content, in), d);
  if (L == f.watchedLayer) f.watchedLayerPicture = rackPicture != 0 ? rackPicture : content;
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
      const float t = rp.pickFade[u(side)];
      picture = renderer_->crossfadeDeck(side, pickPicture(rp.pickOther[u(side)]), 1.f - t, picture, t);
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

  const CompositorPlan& plan = bridge_.plan();
  FxRackParams rack;
  rack.effect = plan.masterFxKind[u(side)];
  rack.amount = plan.masterFxAmount[u(side)];
  rack.character = plan.masterFxCharacter[u(side)];
  rack.time = float(scaledClock_);
  const std::int64_t t = steadyNs();
  sideTimers_[u(side)].begin();
  const unsigned out = renderer_->deckFx(side, composite, rack, plan.masterHue[u(side)], plan.masterSaturation[u(side)],
                                         plan.masterPalette[u(side)]);
  sideTimers_[u(side)].end();
  if (snapshotWants(PaletteTarget::kDeckMaster, side)) captureSnapshot(renderer_->deckFxToScratch(side, composite, rack), deck);
  if (bank == 0)
    f.programDeckMs += msSince(t);
  else
    f.previewDeckMs[u(deck)] += msSince(t);
  return out;
}

// A grid cell thumbnail of a deck whose preview side is not rendered waits
// for the requested rows: their preview generators ready and not switching.
void Engine::cellWaits(std::array<bool, 8>& ready, std::array<bool, 8>& fading) const {
  const RenderPlan& rp = *renderPlan_;
  const FramePictures& f = *pictures_;
  for (int d = 0; d < 8; ++d) {
    const CardThumbCapture::Pending& request = thumbCapture.pending(d);
    if (!request.pending || request.bank != 1 || (request.rows & 0xffffu) == 0 || rp.previewNeeded[u(d)]) continue;
    bool a = bridge_.hasPreview[u(d)];
    bool b = false;
    for (int r = 0; r < 16; ++r) {
      if (!(request.rows >> r & 1u)) continue;
      if (a) a = bridge_.rowReady(d, r, rp.renderOnAir, f.onAir);
      const bool shared = bridge_.hasPreview[u(d)] && bridge_.shared[u(2 * (16 * d + r))];
      if (!shared && (*slotPairs_)[u(2 * (128 + 16 * d + r))].fadeState != SlotPair::kIdle) b = true;
    }
    ready[u(d)] = a;
    fading[u(d)] = b;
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
  const bool routing = rp.routingActive[u((L % 128) / 16)];
  LayerFxInput in = layerFxInput(L);
  in.maskOpacity = 0.f;
  if (!routing) {
    const unsigned mask = slotTextures_[u(2 * L + 1)];
    if (mask != 0) {
      in.maskTexture = mask;
      in.maskOpacity = 1.f;
    }
    in.autoMask = layerAutoMask(L);
  }
  unsigned content = L < 128 && f.rowMix[u(L)] ? f.rowMix[u(L)] : slotTextures_[u(2 * L)];
  bool rackRan = false;
  if (content != 0 && !routing) {
    std::array<EffectChainEntry, 8> entries{};
    if (collectRack(3 * L + 2, entries) > 0) {
      rackRan = true;
      if (rp.watchedFxMasked && (in.maskTexture != 0 || in.autoMask.on)) {
        const unsigned masked = renderer_->maskLayer(L, content, in.maskTexture, in.maskOpacity, in.autoMask, true);
        if (masked != 0) {
          content = masked;
          in.maskTexture = 0;
          in.autoMask.on = false;
        }
      }
      // The pick runs the rack on its own chain, so the layer's own is left as it is.
      content = runRack(3 * L + 2, content, false, true, true, true);
    }
  }
  f.pickPicture = renderer_->pickFx(L, content, in);
  if (!rackRan && rp.watchedEffectLast >= 0 && rp.watchedEffectLast / 8 == 3 * L + 2)
    f.watchedEffectPicture = f.pickPicture;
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
    // A card take fades the preview side over the program side.
    const bool previewSide = rp.previewNeeded[u(d)];
    f.previewReady[u(d)] = previewSide && bridge_.previewReady(d, rp.renderOnAir, f.onAir);
    f.previewFading[u(d)] = previewSide && bridge_.previewSwapPending(d);
    f.visited[u(d)] = true;
    const bool settled = bridge_.tickCardFade(d, f.previewReady[u(d)]);
    const CardFade& take = bridge_.cardFades[u(d)];
    if (!previewSide) {
      f.deckOutput[u(d)] = f.deckPicture[u(d)];
    } else if (bridge_.gridDecks[u(d)] || take.from < 0) {
      f.deckOutput[u(d)] = settled ? f.previewPicture[u(d)] : f.deckPicture[u(d)];
    } else {
      const float w = take.sideOneWeight();
      const unsigned mixed = renderer_->mixDeckTransition(d, f.deckPicture[u(d)], 1.f - w, f.previewPicture[u(d)], w);
      f.deckOutput[u(d)] = mixed != 0 ? mixed : f.deckPicture[u(d)];
    }
  }
  for (int d = 0; d < 8; ++d)
    if (!f.visited[u(d)]) bridge_.tickCardFade(d, false);
  bridge_.publishCardFades(currentState_);
  bridge_.publishRowFades(currentState_);

  cpuSmooth(deckPassCpuMs_, f.programDeckMs);
  for (int d = 0; d < 8; ++d)
    if (rp.previewNeeded[u(d)]) cpuSmooth(previewDeckMs_[u(d)], f.previewDeckMs[u(d)]);
  previousDeckOutput_ = f.deckOutput;

  renderWorkbench(plan);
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
    std::array<bool, 8> waitReady = f.previewReady, waitFading = f.previewFading;
    cellWaits(waitReady, waitFading);
    thumbCapture.serve(sides, widths, heights, waitReady, waitFading, nowSeconds,
                       [this](int deck, int bank, int row) { return slotTextureOf(deck, bank, row); });
  }
  if (paletteSnapshot.pending()) paletteSnapshot.afterRender(nowSeconds);
  serveLibraryPreviewSlot();  // LED sampling runs with the master
  pickWatchedLayer();
  f.maskPreview.fill(0);
  previewLayerMasks(plan, slotTextures_, f.maskPreview);
  renderMaster();
}

}  // namespace ovrak::engine
