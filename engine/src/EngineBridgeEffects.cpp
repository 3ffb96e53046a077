// The effect slot table and its activation: one player per effect slot that a
// rack names, loaded, refused, reloaded and released in step with the racks.
#include <algorithm>
#include <iostream>
#include <string>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

namespace {

// One budgeted load (plug-in or router start, plug-in reload, load completion) per frame.
constexpr int kLoadsPerFrame = 1;

bool budgetUsed(int budget) { return budget >= kLoadsPerFrame; }

// Marks the frame's slot pass restless on every way out but the quiet ones.
struct RestlessMark {
  bool& restless;
  bool quiet = false;
  ~RestlessMark() {
    if (!quiet) restless = true;
  }
};

const char* const kRouterFxId = "ovrak:router-fx";
const char* const kRouterSourceId = "ovrak:router";

}  // namespace

int EngineBridge::effectDeckOf(int effectSlot) {
  const int t = effectSlot / 8;
  if (t >= 768) return (t - 768) % 8;
  return ((t / 3) % 128) / 16;
}

Source& EngineBridge::effectSourceFor(int effectSlot) {
  const int e = std::clamp(effectSlot, 0, kBridgeEffectSlots - 1);
  std::unique_ptr<Source>& s = effectSources_[std::size_t(e)];
  if (!s) setEffectSource(e, std::make_unique<Source>());
  return *s;
}

void EngineBridge::releaseEffectSource(int effectSlot) {
  if (static_cast<unsigned>(effectSlot) >= unsigned(kBridgeEffectSlots)) return;
  if (!effectSources_[std::size_t(effectSlot)]) return;
  setEffectSource(effectSlot, nullptr);
}

void EngineBridge::clearEffectSlot(int e, bool notify) {
  if (static_cast<unsigned>(e) >= unsigned(kBridgeEffectSlots)) return;
  Source* s = effectSources_[std::size_t(e)].get();
  if (!s) return;
  const bool wasOn = s->holdsGenerator() && s->host() && s->host()->isLoaded();
  s->clear();
  releaseEffectSource(e);
  if (auto it = effectRecords_.find(e); it != effectRecords_.end()) {
    it->second.id.clear();
    it->second.mirrorOwner.clear();
    it->second.forceParams = false;
    it->second.loading = false;
  }
  const int target = e / 8;
  bool rackEmpty = true;
  for (int k = 0; k < 8 && rackEmpty; ++k) rackEmpty = !effectSources_[std::size_t(8 * target + k)];
  if (rackEmpty && renderer) {
    renderer->dropEffectTargets(target);
    renderer->dropEffectTargets(kPickChainKeyBase + target);
  }
  if (notify && wasOn && onEffectDeactivated) onEffectDeactivated(e);
}

void EngineBridge::releaseEffects() {
  if (occupiedCount_ != 0) {
    for (int w = 0; w < kBridgeEffectWords; ++w) {
      // Clearing changes the word; walk a copy of it.
      std::uint64_t bits = occupiedBits_[std::size_t(w)];
      while (bits) {
        const int e = w * 64 + __builtin_ctzll(bits);
        bits &= bits - 1;
        clearEffectSlot(e, false);
      }
    }
  }
  effectRecords_.clear();
}

void EngineBridge::dropUnseenEffects() {
  auto seen = [this](int e) { return (seenBits[std::size_t(e / 64)] >> (e % 64)) & 1u; };
  for (int w = 0; w < kBridgeEffectWords && occupiedCount_ != 0; ++w) {
    std::uint64_t bits = occupiedBits_[std::size_t(w)] & ~seenBits[std::size_t(w)];
    while (bits) {
      const int e = w * 64 + __builtin_ctzll(bits);
      bits &= bits - 1;
      clearEffectSlot(e, true);
    }
  }
  for (auto it = effectRecords_.begin(); it != effectRecords_.end();) {
    if (!seen(it->first) && !effectSources_[std::size_t(it->first)])
      it = effectRecords_.erase(it);
    else
      ++it;
  }
}

void EngineBridge::notePreviewEffectPending(int target, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return;
  int side = -1;
  if (target >= 768 && target < 784) {
    side = target - 768;
  } else if (target >= 0 && target < 768) {
    const int layerId = target / 3;
    side = (layerId / 128) * 8 + (layerId % 128) / 16;
  }
  if (side < 8 || side > 15) return;
  previewEffectsPending[std::size_t(deck)] = true;
  if (target < 768 && target % 3 == 0) heldRows[std::size_t(deck)] |= std::int32_t(1u << ((target / 3) % 16));
}

void EngineBridge::activateRack(StateTree& tree, int target, int& budget) {
  if (static_cast<unsigned>(target) >= 784u) return;
  const Property* countProp = tree.findProp(schema::effectCountPath(target));
  const StateNode* slots = tree.findNode(schema::effectSlotsPath(target));
  if (!countProp || !slots) return;
  const int count = std::clamp(schema::roundedValue(countProp->fval), 0, 8);
  static const Seg kPlugin = keys::plugin();
  static const Seg kGeneration = keys::generation();
  for (int i = 0; i < count; ++i) {
    const StateNode* slot = slots->child(keys::index(i));
    const Property* plugin = slot ? slot->prop(kPlugin.key) : nullptr;
    if (!plugin || plugin->sval.empty()) continue;
    const Property* generation = slot->prop(kGeneration.key);
    activateEffect(8 * target + i, plugin->sval, generation ? generation->fval : 0.f, budget);
  }
}

void EngineBridge::activatePreviewRacks(StateTree& tree, int deck, int& budget) {
  if (static_cast<unsigned>(deck) > 7u) return;
  const std::size_t d = std::size_t(deck);
  const bool cellOnly = gridDecks[d] && !gridPreviewCard[d];
  for (int n = 0; n < 16; ++n) {
    if (!occupancy[1][d][std::size_t(n)]) continue;
    const int layerId = 128 + deck * 16 + n;
    if (!previewSharesOnAir(2 * layerId)) activateRack(tree, 3 * layerId, budget);
    if (cellOnly) continue;
    if (!previewSharesOnAir(2 * layerId + 1)) activateRack(tree, 3 * layerId + 1, budget);
    activateRack(tree, 3 * layerId + 2, budget);
  }
  if (!cellOnly) activateRack(tree, 768 + 8 + deck, budget);
}

void EngineBridge::activateEffect(int slot, const std::string& id, float generation, int& budget) {
  if (static_cast<unsigned>(slot) >= unsigned(kBridgeEffectSlots)) return;
  seenBits[std::size_t(slot / 64)] |= std::uint64_t(1) << (slot % 64);
  const int target = slot / 8;
  const int deck = effectDeckOf(slot);
  EffectRecord& rec = effectRecordFor(slot);
  RestlessMark mark{syncRestless_};

  const bool changed = id != rec.id;
  if (changed) {
    if (effectSources_[std::size_t(slot)]) clearEffectSlot(slot, true);
    rec.id = id;
    rec.generation = generation;
    rec.failedId.clear();
    rec.forceParams = false;
    rec.loading = false;
  }
  const auto failWith = [&](const std::string& error) {
    if (onEffectFailed) onEffectFailed(slot, error);
  };
  const auto dropSource = [&] {
    if (Source* s = effectSources_[std::size_t(slot)].get()) s->clear();
    releaseEffectSource(slot);
  };
  const auto activated = [&](SlotActivation kind) {
    rec.forceParams = true;
    if (onEffectActivated) onEffectActivated(slot, kind);
  };

  Source* src = effectSources_[std::size_t(slot)].get();
  GeneratorHost* h = src ? src->host() : nullptr;

  // An asynchronous load in flight.
  if (rec.loading) {
    if (!src || !h) {
      rec.loading = false;
    } else {
      if (h->pollLoad()) {
        if (budgetUsed(budget)) {
          notePreviewEffectPending(target, deck);
          return;
        }
        ++budget;
        h->finishLoad();
      }
      if (h->hasFailed()) {
        rec.loading = false;
        failWith(h->errorText());
        if (!h->isLoaded()) {
          rec.failedId = id;
          rec.generation = generation;
          dropSource();
        }
      } else if (!h->isLoading()) {
        rec.loading = false;
        activated(static_cast<SlotActivation>(rec.activation));
      } else if (!h->isLoaded()) {
        notePreviewEffectPending(target, deck);
      }
      return;
    }
  }

  // A reload on a generation change.
  if (src && src->holdsGenerator() && h && h->isLoaded()) {
    if (generation == rec.generation) {
      mark.quiet = !changed;
      return;
    }
    if (sourceKindOf(id) != SourceKind::Shader) {
      if (budgetUsed(budget)) return;
      ++budget;
    }
    rec.generation = generation;
    if (playInto(*src, deck, id) != 1) {
      std::cerr << "EngineBridge: effect reload failed for " << id << std::endl;
      rec.failedId = id;
      dropSource();
      if (onEffectDeactivated) onEffectDeactivated(slot);
      return;
    }
    h = src->host();
    if (h->hasFailed()) {
      failWith(h->errorText());
    } else if (!h->isLoading()) {
      activated(SlotActivation::Reloaded);
    } else {
      rec.loading = true;
      rec.activation = std::int32_t(SlotActivation::Reloaded);
    }
    return;
  }

  // A start: nothing is loaded.
  if (id == rec.failedId) {
    if (generation == rec.generation) {
      mark.quiet = !changed;
      return;
    }
    rec.failedId.clear();
  }
  const auto refuse = [&](const std::string& error) {
    rec.failedId = id;
    rec.generation = generation;
    failWith(error);
  };
  switch (sourceKindOf(id)) {
    case SourceKind::Component:
      refuse("a TouchDesigner component cannot be an effect");
      return;
    case SourceKind::Clip:
      refuse("a clip cannot be an effect");
      return;
    case SourceKind::Router: {
      if (id != kRouterFxId) {
        refuse("the Router source is not an effect — use the Router effect");
        return;
      }
      if (budgetUsed(budget)) {
        notePreviewEffectPending(target, deck);
        return;
      }
      ++budget;
      Source& s = effectSourceFor(slot);
      rec.generation = generation;
      if (playInto(s, deck, id) == 1) {
        activated(SlotActivation::Fresh);
      } else {
        rec.failedId = id;
        dropSource();
        failWith("Ovrak Router failed to instantiate");
      }
      return;
    }
    case SourceKind::Shader: {
      const auto info = resolver ? resolver->findShader(id) : nullptr;
      if (!info) {
        notePreviewEffectPending(target, deck);
        return;
      }
      if (!info->headerOk) {
        refuse(info->headerError);
        return;
      }
      if (info->isfKind != 1) {
        refuse("an ISF source cannot be an effect");
        return;
      }
      Source& s = effectSourceFor(slot);
      const int r = playInto(s, deck, id);
      if (r == 0) {
        notePreviewEffectPending(target, deck);
        return;
      }
      rec.generation = generation;
      if (r == 1) {
        rec.loading = true;
        rec.activation = std::int32_t(SlotActivation::Fresh);
        notePreviewEffectPending(target, deck);
        return;
      }
      rec.failedId = id;
      std::string error = s.host() ? s.host()->errorText() : std::string();
      dropSource();
      failWith(error.empty() ? id + " failed to instantiate" : error);
      return;
    }
    case SourceKind::Plugin: {
      const auto info = resolver ? resolver->findPlugin(id) : nullptr;
      if (!info || !info->loaded) {
        notePreviewEffectPending(target, deck);
        return;
      }
      if (info->type != 0) {
        refuse(id + " is not an FFGL effect (type " + std::to_string(info->type) + ")");
        return;
      }
      if (budgetUsed(budget)) {
        notePreviewEffectPending(target, deck);
        return;
      }
      Source& s = effectSourceFor(slot);
      const int r = playInto(s, deck, id);
      if (r == 0) {
        notePreviewEffectPending(target, deck);
        return;
      }
      ++budget;
      rec.generation = generation;
      if (r == 1) {
        activated(SlotActivation::Fresh);
      } else {
        rec.failedId = id;
        dropSource();
        failWith(id + " failed to instantiate");
      }
      return;
    }
  }
}

}  // namespace ovrak::engine
