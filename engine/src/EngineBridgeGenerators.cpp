// The host reload driver: keeps the 512 generator slots in line with the
// published tree. It starts a generator when a slot names one, reloads it when
// its generation changes, crossfades a replaced one out, releases the preview
// slots of a deck whose preview went away, and reports every activation,
// failure and deactivation. Loads that cost a frame (plug-ins, routers and
// load completions) are spread out: at most one per frame.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/schema/Settings.h"

namespace ovrak::engine {
namespace {

// The standby player is part of a running switch-over and plays.
bool standbyLive(const SlotPair& pair) { return pair.fadeState != SlotPair::kIdle && pair.standby().hasPendingReady(); }

bool hostLoaded(const Source& s) {
  const GeneratorHost* h = s.host();
  return h && h->isLoaded();
}

// A cut leaves the player that was fading out in the standby, where nothing
// renders it any more; once the slot has moved on it is unloaded.
void dropIdleStandby(SlotPair& pair) {
  if (pair.fadeState == SlotPair::kIdle && pair.standby().holdsGenerator()) pair.standby().clear();
}

bool sameText(const Property* p, std::string_view text) { return p && p->sval == text; }

// Marks the frame's slot pass restless on every way out but the quiet ones.
struct GeneratorRestlessMark {
  bool& restless;
  bool quiet = false;
  ~GeneratorRestlessMark() {
    if (!quiet) restless = true;
  }
};

}  // namespace

bool EngineBridge::isGridPreviewSlot(int slot) const {
  return slot >= 256 && slot < kSlotPairs && gridDecks[std::size_t((slot % 256) / 32)];
}

void EngineBridge::syncGeneratorSlot(const StateTree& published, int slot) {
  if (!pairs || static_cast<unsigned>(slot) >= unsigned(kSlotPairs)) return;
  SlotPair& pair = pairs[slot];
  SlotRecord& rec = slotRecords[std::size_t(slot)];
  const std::size_t deck = std::size_t((slot % 256) / 32);
  const bool previewSide = slot >= 256;
  const bool previewOn = hasPreview[deck];
  GeneratorRestlessMark mark{syncRestless_};

  // A preview slot of a deck without preview: release whatever it still holds.
  if (previewSide && !previewOn) {
    const bool wasLive = pair.onAirSource().hasPendingReady();
    if (wasLive || standbyLive(pair) || !rec.id.empty() || rec.loading) {
      pair.clear();
      rec = SlotRecord{};
      // [Parameter adoption: the slot's adoption cache is dropped here.]
      ++stateSerial_;
      if (wasLive && onSlotDeactivated) onSlotDeactivated(slot, false);
      return;
    }
    mark.quiet = true;
    return;
  }

  const int layerId = slot / 2;
  const bool present = occupancy[std::size_t(layerId / 128)][deck][std::size_t(layerId % 16)];
  if (!present && rec.id.empty() && !pair.onAirSource().hasPendingReady() && !standbyLive(pair)) {
    mark.quiet = true;
    return;
  }

  const bool isSolo = solo.active && solo.generatorSlot == slot;
  const bool mirrored = previewSide && previewOn && shared[std::size_t(slot - 256)];

  const StateNode* gen = published.findNode(schema::generatorSlotPath(slot));
  std::string_view wantedId;
  float wantedGeneration = rec.generation;
  if (isSolo) {
    wantedId = solo.plugin;
  } else if (gen) {
    const Property* plugin = gen->prop(keys::plugin().key);
    if (plugin && !mirrored) wantedId = plugin->sval;
    // A NaN generation would differ from itself every frame: it reads as unchanged.
    const Property* generation = gen->prop(keys::generation().key);
    if (generation && generation->fval == generation->fval) wantedGeneration = generation->fval;
  }

  // The generator changes (or the slot enters or leaves solo).
  const bool changed = wantedId != rec.id || isSolo != rec.solo;
  if (changed) {
    if (isSolo || rec.solo) {
      const bool wasLive = pair.onAirSource().hasPendingReady();
      pair.clear();
      rec.outgoingParams = StateNode{};
      rec.outgoingValid = false;
      if (wasLive && onSlotDeactivated) onSlotDeactivated(slot, true);
    } else if (pair.onAirSource().hasPendingReady()) {
      // The outgoing generator keeps its own parameters while it fades out.
      rec.outgoingParams = StateNode{};
      rec.outgoingValid = false;
      if (gen && sameText(gen->prop(keys::paramsFor().key), rec.id)) {
        if (const StateNode* params = gen->child(keys::params().key)) {
          rec.outgoingParams = *params;
          rec.outgoingValid = true;
        }
      }
      const float seconds = rec.noFade || isGridPreviewSlot(slot) ? 0.f : crossfadeSeconds;
      pair.beginSwap(seconds, !wantedId.empty());
      if (onSlotDeactivated) onSlotDeactivated(slot, false);
    } else {
      pair.onAirSource().clear();
    }
    rec.leftSolo = rec.solo && !isSolo;
    rec.solo = isSolo;
    rec.id.assign(wantedId);
    rec.generation = wantedGeneration;
    rec.failedId.clear();
    rec.forceParams = false;
    rec.loading = false;
    rec.toxWaiting = false;
    ++stateSerial_;
  }

  if (rec.id.empty()) {
    mark.quiet = !changed && !(pair.fadeState == SlotPair::kIdle && pair.standby().holdsGenerator());
    rec.noFade = false;
    dropIdleStandby(pair);
    return;
  }

  Source& onAir = pair.onAirSource();
  if (rec.loading) {
    // An asynchronous load in flight: finish it when it is ready and the frame's budget allows.
    GeneratorHost* h = onAir.host();
    if (h->pollLoad()) {
      if (loadBudget >= 1) return;
      ++loadBudget;
      h->finishLoad();
    }
    if (h->hasFailed()) {
      rec.loading = false;
      rec.failedId = rec.id;
      ++stateSerial_;
      if (onSlotFailed) onSlotFailed(slot, h->errorText(), isSolo);
    } else if (!h->isLoading()) {
      rec.forceParams = true;
      rec.loading = false;
      ++stateSerial_;
      if (onSlotActivated) onSlotActivated(slot, SlotActivation(rec.activation), isSolo);
    }
    return;
  }

  if (onAir.hasPendingReady()) {
    if (wantedGeneration == rec.generation) {
      mark.quiet = !changed;
      return;
    }
    // A reload of the playing generator.
    if (sourceKindOf(rec.id) == SourceKind::Plugin) {
      if (loadBudget >= 1) return;
      ++loadBudget;
    }
    rec.generation = wantedGeneration;
    ++stateSerial_;
    if (playSlot(slot, rec.id) == 1) {
      GeneratorHost* h = onAir.host();
      if (h->hasFailed()) {
        rec.failedId = rec.id;
        if (onSlotFailed) onSlotFailed(slot, h->errorText(), isSolo);
      } else if (!h->isLoading()) {
        rec.forceParams = true;
        if (onSlotActivated) onSlotActivated(slot, SlotActivation::Reloaded, isSolo);
      } else {
        rec.loading = true;
        rec.activation = std::int32_t(SlotActivation::Reloaded);
      }
    } else {
      std::cerr << "EngineBridge: host reload failed for " << rec.id << std::endl;
      if (onSlotDeactivated) onSlotDeactivated(slot, isSolo);
    }
    return;
  }

  // A start.
  if (rec.id == rec.failedId) {
    if (wantedGeneration == rec.generation) {
      mark.quiet = !changed;
      return;
    }
    rec.failedId.clear();
  }
  const SourceKind kind = sourceKindOf(rec.id);
  const bool budgeted = kind == SourceKind::Plugin || kind == SourceKind::Router;
  if (budgeted && loadBudget >= 1) return;  // tried again next frame
  if (kind == SourceKind::Component && !mayTakeEngine(slot)) return;
  const int result = playSlot(slot, rec.id);
  if (result == 0) return;  // not catalogued yet: tried again next frame, unreported
  if (budgeted) ++loadBudget;
  ++stateSerial_;
  dropIdleStandby(pair);
  GeneratorHost* h = onAir.host();
  if (result == 1) {
    rec.generation = wantedGeneration;
    if (kind == SourceKind::Component) rec.loadSerial = ++toxLoadSerial;
    const bool cut = isSolo || rec.leftSolo || rec.noFade || isGridPreviewSlot(slot);
    pair.beginFadeIn(cut ? 0.f : crossfadeSeconds);
    rec.noFade = false;
    const bool keep = rec.leftSolo && gen && sameText(gen->prop(keys::paramsFor().key), rec.id);
    rec.leftSolo = false;
    const SlotActivation activation = keep ? SlotActivation::Reloaded : SlotActivation::Fresh;
    if (h->isLoading()) {
      rec.loading = true;
      rec.activation = std::int32_t(activation);
    } else {
      rec.forceParams = true;
      if (onSlotActivated) onSlotActivated(slot, activation, isSolo);
    }
  } else {
    rec.failedId = rec.id;
    rec.generation = wantedGeneration;
    rec.leftSolo = false;
    // A plug-in that cannot start leaves the previous host in place, whose
    // failure (if any) is not this one's: it is reported in its own words.
    std::string error = onAir.id() == rec.id && h->hasFailed() ? h->errorText() : std::string();
    if (error.empty()) error = "could not start " + rec.id;
    if (onSlotFailed) onSlotFailed(slot, error, isSolo);
  }
}

bool EngineBridge::previewSlotBusy(int slot) const {
  const SlotRecord& rec = slotRecords[std::size_t(slot)];
  if (!rec.id.empty() || rec.loading) return true;
  if (!pairs) return false;
  const SlotPair& pair = pairs[slot];
  if (pair.onAirSource().hasPendingReady()) return true;
  return pair.fadeState != SlotPair::kIdle && pair.standby().holdsGenerator() && hostLoaded(pair.standby());
}

void EngineBridge::resizeDeckHosts(int deck) {
  const RenderSize size = renderer ? renderer->deckRenderSize(deck) : RenderSize{};
  const auto resizePair = [&](SlotPair& pair) {
    if (GeneratorHost* h = pair.onAirSource().host(); h && h->isLoaded()) h->resize(size.width, size.height);
    if (pair.fadeState != SlotPair::kIdle && pair.standby().holdsGenerator() && hostLoaded(pair.standby()))
      pair.standby().host()->resize(size.width, size.height);
  };
  if (pairs) {
    for (int s = 32 * deck; s < 32 * (deck + 1); ++s) resizePair(pairs[s]);
    if (hasPreview[std::size_t(deck)] || previewBusy[std::size_t(deck)])
      for (int s = 256 + 32 * deck; s < 256 + 32 * (deck + 1); ++s) resizePair(pairs[s]);
  }
  forEachEffect([&](int e, Source& src) {
    const int t = e / 8;
    const int d = t >= 768 ? (t - 768) % 8 : ((t / 3) % 128) / 16;
    if (d != deck) return;
    if (GeneratorHost* h = src.host(); h && h->isLoaded()) h->resize(size.width, size.height);
  });
}

void EngineBridge::syncGenerators(StateTree& published) {
  // 1. Deck sizes: a changed size reaches the loaded hosts of the deck.
  if (renderer) {
    for (int d = 0; d < 8; ++d) {
      const schema::PixelSize want = schema::deckRenderSize(published, d);
      const RenderSize have = renderer->deckRenderSize(d);
      if (want.width == have.width && want.height == have.height) continue;
      renderer->setDeckSize(d, want.width, want.height);
      resizeDeckHosts(d);
    }
  }

  // 2. The frame's crossfade and load budget.
  const float fade = schema::projectOverride(published, 1, 1.f);
  crossfadeSeconds = fade == fade ? std::clamp(fade, 0.f, 5.f) : 1.f;
  loadBudget = 0;

  // Nothing the slot passes read changed since a pass that was quiet: they
  // would be quiet again, and every mark they leave is still this frame's.
  if (slotPassesUnchanged(published)) {
    ++idleSyncs;
    syncWorkbench(published, loadBudget);
    peakLoads = std::max(peakLoads, loadBudget);
    loadsThisFrame = loadBudget;
    generatorsBusy_ = slotsBusy();
    return;
  }
  const std::uint64_t serialBefore = stateSerial_;
  const std::array<bool, 8> previewBusyBefore = previewBusy;
  syncRestless_ = false;

  // 3. On-air generator slots.
  for (int s = 0; s < 256; ++s) syncGeneratorSlot(published, s);

  // 4. This frame's rack pass marks.
  std::fill(seenBits.begin(), seenBits.end(), 0);
  previewEffectsPending.fill(false);
  heldRows.fill(0);

  // 5. On-air effect racks: for each live deck, each present on-air layer's
  //    content, mask and whole-layer racks (3L + 0, 1, 2), then the deck's
  //    master rack (768 + d).
  for (int d = 0; d < 8; ++d) {
    if (!deckLive[std::size_t(d)]) continue;
    for (int l = 0; l < 16; ++l) {
      if (!occupancy[0][std::size_t(d)][std::size_t(l)]) continue;
      const int layerId = d * 16 + l;
      for (int k = 0; k < 3; ++k) activateRack(published, 3 * layerId + k, loadBudget);
    }
    activateRack(published, 768 + d, loadBudget);
  }

  // 6. Preview sides that are on or still hold something.
  for (int d = 0; d < 8; ++d) {
    const std::size_t ds = std::size_t(d);
    if (!hasPreview[ds] && !previewBusy[ds]) continue;
    bool busy = false;
    for (int s = 256 + 32 * d; s < 256 + 32 * (d + 1); ++s) {
      syncGeneratorSlot(published, s);
      busy = busy || previewSlotBusy(s);
    }
    previewBusy[ds] = busy;
    if (hasPreview[ds]) activatePreviewRacks(published, d, loadBudget);
  }

  // 7. Effect slots no rack asked for this frame go.
  dropUnseenEffects();

  // 8. The workbench.
  syncWorkbench(published, loadBudget);

  // (The picture cache's upkeep follows in the tick.)

  // 10. Preview effects keep their decks busy.
  markPreviewEffectDecks();

  // 11. Load counts.
  peakLoads = std::max(peakLoads, loadBudget);
  loadsThisFrame = loadBudget;

  const bool busy = slotsBusy();
  generatorsBusy_ = busy;

  const bool pending = std::find(previewEffectsPending.begin(), previewEffectsPending.end(), true) !=
                       previewEffectsPending.end();
  syncSettled_ = !syncRestless_ && !busy && !pending && loadBudget == 0 && stateSerial_ == serialBefore &&
                 previewBusy == previewBusyBefore;
  syncVersion_ = published.version;
  syncRootVersion_ = published.root.version;
  syncSerial_ = stateSerial_;
  syncRecords_ = effectRecords_.size();
  if (syncSettled_) readSlotHostStates(syncHosts_);
}

// Hosts that load and switch-overs that run change the frame without a tree change.
bool EngineBridge::slotsBusy() const {
  if (workbenchState.compilePending) return true;
  if (pairs)
    for (int s = 0; s < kSlotPairs; ++s)
      if (slotRecords[std::size_t(s)].loading || pairs[s].fadeState != SlotPair::kIdle) return true;
  return false;
}

void EngineBridge::readSlotHostStates(SlotHostStates& out) const {
  out = SlotHostStates{};
  if (pairs)
    for (int s = 0; s < kSlotPairs; ++s) {
      const std::uint64_t bit = std::uint64_t(1) << (s % 64);
      if (pairs[s].onAirSource().hasPendingReady()) out.onAirReady[std::size_t(s / 64)] |= bit;
      if (pairs[s].standby().holdsGenerator()) out.standbyHolds[std::size_t(s / 64)] |= bit;
    }
  forEachEffect([&](int e, const Source& src) {
    if (src.holdsGenerator() && hostLoaded(src)) out.effectReady[std::size_t(e / 64)] |= std::uint64_t(1) << (e % 64);
  });
}

// The slot passes read the published tree, the bridge's own state (its serial
// counts every change), the busy flags and the hosts' ready states.
bool EngineBridge::slotPassesUnchanged(const StateTree& published) const {
  if (!syncSettled_ || published.version != syncVersion_ || published.root.version != syncRootVersion_ ||
      stateSerial_ != syncSerial_ || generatorsBusy_ || effectRecords_.size() != syncRecords_)
    return false;
  SlotHostStates now;
  readSlotHostStates(now);
  return now == syncHosts_;
}

bool EngineBridge::previewReady(int deck, std::span<const bool, kSlotPairs> renderOnAir,
                                std::span<const unsigned, kSlotPairs> slotTextures) const {
  if (static_cast<unsigned>(deck) > 7u || !hasPreview[std::size_t(deck)] ||
      previewEffectsPending[std::size_t(deck)])
    return false;
  for (int s = 256 + 32 * deck; s < 256 + 32 * (deck + 1); ++s) {
    const int layer = (s / 2) % 16;
    if (!occupancy[1][std::size_t(deck)][std::size_t(layer)] || shared[std::size_t(s - 256)]) continue;
    const SlotRecord& rec = slotRecords[std::size_t(s)];
    if (rec.id.empty() || rec.id == rec.failedId) continue;
    if (!pairs || !pairs[s].onAirSource().hasPendingReady()) return false;
    if (renderOnAir[std::size_t(s)] && slotTextures[std::size_t(s)] == 0) return false;
  }
  return true;
}

bool EngineBridge::previewSwapPending(int deck) const {
  if (static_cast<unsigned>(deck) > 7u || !hasPreview[std::size_t(deck)] || !pairs) return false;
  for (int s = 256 + 32 * deck; s < 256 + 32 * (deck + 1); ++s) {
    const int layer = (s / 2) % 16;
    if (!occupancy[1][std::size_t(deck)][std::size_t(layer)] || shared[std::size_t(s - 256)]) continue;
    if (pairs[s].fadeState != SlotPair::kIdle) return true;
  }
  return false;
}

}  // namespace ovrak::engine
