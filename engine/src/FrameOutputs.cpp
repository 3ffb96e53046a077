// What leaves one engine frame besides the outputs: the LED samples, the
// pictures offered to the interface by surface slot, the selection picture
// and the look capture's picture. Engine thread, inside Engine::frame,
// context current.
#include <algorithm>

#include "ovrak/engine/Engine.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak::engine {
namespace {

std::size_t uOut(int i) { return std::size_t(i); }

int selectionDeck(const PlanSelection& s) { return std::clamp(EffectSlotRef{s.kind, s.index, 0}.deck(), 0, 7); }
int selectionBank(const PlanSelection& s) { return EffectSlotRef{s.kind, s.index, 0}.bank(); }

}  // namespace

// After the deck sides: every rig samples this frame's deck outputs.
void Engine::sampleLeds() {
  const FramePictures& f = *pictures_;
  std::array<LedSampler::DeckPicture, 8> decks{};
  for (int d = 0; d < 8; ++d) {
    const RenderSize size = renderer_->deckRenderSize(d);
    decks[uOut(d)] = LedSampler::DeckPicture{f.deckOutput[uOut(d)], size.width, size.height};
  }
  if (!ledMasks_) ledMasks_ = [this](const LedTapGroup& g) { return ledGroupMasks(g); };
  ledSampler_.frame(decks, ledMasks_);
}

// A rig rectangle of a mapping slice or placement takes its input masks and
// its opacity from that slot's mapping block.
LedSampler::GroupMasks Engine::ledGroupMasks(const LedTapGroup& group) {
  LedSampler::GroupMasks out;
  const int slot = group.slot;
  if (slot < 0 || slot > 7) return out;
  const MappingPlan& block = bridge_.plan().mapping[uOut(slot)];
  if (group.key >= 0 && group.key < block.sliceCount && group.key < int(block.slices.size()))
    out.opacity = block.slices[uOut(group.key)].opacity;
  if (group.maskCount <= 0) return out;
  const SliceMaskSet& set = renderer_->previewMaskSet(ledMaskSet_, block, slot, group.key, group.maskCount,
                                                      int(group.rectW), int(group.rectH));
  out.count = std::clamp(set.count, 0, 6);
  out.masked = set.masked ? 1 : 0;
  for (int i = 0; i < out.count; ++i) {
    out.textures[uOut(i)] = set.textures[uOut(i)];
    out.params[uOut(i)] = set.params[uOut(i)];
    out.rects[uOut(i)] = set.rects[uOut(i)];
  }
  return out;
}

SizedPicture Engine::monitorSlotPicture(int slot) {
  const FramePictures& f = *pictures_;
  const int s = std::clamp(slot, 0, 511);
  unsigned picture = 0;
  if (s == f.watchedEffectSlot && f.watchedEffectPicture != 0)
    picture = f.watchedEffectPicture;
  else if (s % 2 == 1)
    picture = f.maskPreview[uOut(s / 2)];
  else if (s == 2 * f.watchedLayer)
    picture = f.watchedLayerPicture;
  else
    picture = f.drawn[uOut(s)];
  const RenderSize size = renderer_->deckRenderSize((s % 256) / 32);
  return SizedPicture{picture, size.width, size.height};
}

// The selection shows the watched pick, or the watched effect when it sits in
// a whole-layer or deck-side master rack; a content or mask rack's effect
// stands in for its generator slot's picture instead.
void Engine::selectPicture() {
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  const RenderNeeds& n = renderNeeds_;
  f.selectionDeck = n.hasWatchedTarget ? std::clamp(EffectSlotRef{n.watchedKind, n.watchedIndex, 0}.deck(), 0, 7) : 0;
  f.selectionPicture = f.pickPicture;
  f.watchedEffectSlot = -1;
  if (f.watchedEffectPicture == 0 || rp.watchedEffectLast < 0) return;
  const int t = rp.watchedEffectLast / 8;
  if (t < 768 && t % 3 != 2) {
    f.watchedEffectSlot = 2 * (t / 3) + t % 3;
  } else {
    f.selectionPicture = f.watchedEffectPicture;
    f.selectionDeck = schema::targetDeck(t);
  }
}

void Engine::fillFrameSurfaces() {
  const CompositorPlan& plan = bridge_.plan();
  FramePictures& f = *pictures_;
  FrameSurfaces& out = frameSurfaces_;
  auto put = [&out](int slot, unsigned texture, int width, int height) {
    out.surfaces[uOut(slot)] = SurfacePicture{texture, width, height};
  };
  auto deckSize = [this](int d) { return renderer_->deckRenderSize(d); };

  put(0, f.master.texture, f.master.width, f.master.height);
  const RenderSize sel = deckSize(f.selectionDeck);
  put(1, f.selectionPicture, sel.width, sel.height);
  for (int m = 0; m < 8; ++m) {
    SizedPicture& input = f.mappingInputs[uOut(m)];
    const int underlay = plan.mapping[uOut(m)].underlayDeck;
    if (input.texture == 0 && underlay >= 0 && underlay <= 7 && f.deckOutput[uOut(underlay)] != 0) {
      const RenderSize us = deckSize(underlay);
      input = SizedPicture{f.deckOutput[uOut(underlay)], us.width, us.height};
    }
    put(2 + m, input.texture, input.width, input.height);
  }
  for (int o = 1; o < 8; ++o) {
    const SizedPicture& p = f.publishedOutputs[uOut(o)];
    put(10 + o, p.texture, p.width, p.height);
  }
  for (int d = 0; d < 8; ++d) {
    const RenderSize size = deckSize(d);
    put(18 + d, f.deckOutput[uOut(d)], size.width, size.height);
    put(26 + d, f.previewPicture[uOut(d)], size.width, size.height);
  }
  for (int L = 0; L < 256; ++L) {
    const RenderSize size = deckSize((L % 128) / 16);
    put(34 + L, f.layerOutput[uOut(L)], size.width, size.height);
  }
  for (int s = 0; s < 512; ++s) {
    const RenderSize size = deckSize((s % 256) / 32);
    const unsigned p = s % 2 == 1 ? f.maskPreview[uOut(s / 2)]
                       : s == 2 * f.watchedLayer ? f.watchedLayerPicture
                                                 : f.drawn[uOut(s)];
    put(290 + s, p, size.width, size.height);
  }
  // The watched effect's picture replaces its generator slot's, published over it.
  out.watchedEffectSurface = -1;
  out.watchedEffect = SurfacePicture{};
  if (f.watchedEffectSlot >= 0) {
    const RenderSize size = deckSize((f.watchedEffectSlot % 256) / 32);
    out.watchedEffectSurface = 290 + f.watchedEffectSlot;
    out.watchedEffect = SurfacePicture{f.watchedEffectPicture, size.width, size.height};
  }
  put(802, f.workbench.texture, f.workbench.width, f.workbench.height);
}

// The look tool's picture, resolved only while no read-back is in flight.
void Engine::serveLookCapture(double nowSeconds) {
  if (!lookCapture.pending()) return;
  if (lookCapture.inFlight()) {
    lookCapture.capture(0, 0, 0, frameCounter(), nowSeconds);
    return;
  }
  const CompositorPlan& plan = bridge_.plan();
  const FramePictures& f = *pictures_;
  auto deckPicture = [this](unsigned texture, int d) {
    const RenderSize size = renderer_->deckRenderSize(d);
    return SizedPicture{texture, size.width, size.height};
  };
  const SizedPicture selection = deckPicture(f.selectionPicture, f.selectionDeck);
  SizedPicture picture;
  const MonitorTarget target = lookCapture.target();
  switch (target.kind) {
    case 0: {
      const PlanSelection& s = plan.selection;
      const int d = selectionDeck(s);
      switch (s.kind) {
        case 0:
          picture = monitorSlotPicture(s.index);
          break;
        case 1:
          picture = selection;
          break;
        case 2:
          picture = monitorSlotPicture(2 * s.index);
          break;
        case 3:
          picture = selectionBank(s) == 1 ? deckPicture(f.previewPicture[uOut(d)], d) : f.master;
          break;
        case 4: {
          const int t = s.index / 8;
          if (t < 768 && t % 3 == 2)
            picture = selection;
          else if (t < 768)
            picture = monitorSlotPicture(2 * (t / 3) + t % 3);
          else if (selection.texture != 0)
            picture = selection;
          else
            picture = deckPicture(selectionBank(s) == 1 ? f.previewPicture[uOut(d)] : f.deckOutput[uOut(d)], d);
          break;
        }
        case 5:
          picture = f.workbench;
          break;
        default:
          break;
      }
      break;
    }
    case 1: {
      const int d = lookCapture.activeDeck();
      if (d >= 0 && d <= 7) picture = deckPicture(f.deckOutput[uOut(d)], d);
      break;
    }
    case 2:
      if (target.index == 0) {
        picture = f.master;
      } else if (target.index >= 1 && target.index <= 7 && plan.outputLive[uOut(target.index)]) {
        const ResolvedOutput& r = resolveOutput(target.index);
        picture = SizedPicture{r.texture, r.width, r.height};
      }
      break;
    case 3:
      if (target.index >= 0 && target.index <= 7) picture = deckPicture(f.deckOutput[uOut(target.index)], target.index);
      break;
    case 4:
      if (target.index >= 0 && target.index <= 7)
        picture = deckPicture(f.previewPicture[uOut(target.index)], target.index);
      break;
    case 5:
      picture = f.workbench;
      break;
    default:
      break;
  }
  if (picture.texture == 0) picture = SizedPicture{};
  lookCapture.capture(picture.texture, picture.width, picture.height, frameCounter(), nowSeconds);
}

}  // namespace ovrak::engine
