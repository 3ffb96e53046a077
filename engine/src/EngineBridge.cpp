#include "ovrak/engine/EngineBridge.h"

#include <algorithm>
#include <bit>
#include <chrono>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {

namespace {

using Clock = std::chrono::steady_clock;

float msBetween(Clock::time_point a, Clock::time_point b) {
  return float(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count()) / 1e6f;
}

Seg bridgeKey(const char* text) { return Seg(keys::intern(text)); }

const EngineBridge::SlotRecord& emptySlotRecord() {
  static const EngineBridge::SlotRecord r;
  return r;
}

const EngineBridge::EffectRecord& emptyEffectRecord() {
  static const EngineBridge::EffectRecord r;
  return r;
}

// Rounded ui/watched/<key>: 0 when not above 0, else its low 8 bits.
std::uint32_t watchedBits(const StateNode* watched, Seg key) {
  const Property* p = watched ? watched->prop(key.key) : nullptr;
  if (!p || !(p->fval > 0.f)) return 0;
  return std::uint32_t(schema::roundedValue(p->fval)) & 0xFFu;
}

bool watchedFlag(const StateNode* watched, Seg key) {
  const Property* p = watched ? watched->prop(key.key) : nullptr;
  return p && p->fval >= 0.5f;
}

}  // namespace

EngineBridge::EngineBridge(SlotPair* pairs_, Renderer* renderer_, GeneratorResolver* resolver_, TempoClock* tempo_)
    : pairs(pairs_),
      renderer(renderer_),
      resolver(resolver_),
      tempo(tempo_),
      paramMirror(512),
      mirrorOwner(512),
      slotRecords(512),
      layerPaletteFades(256),
      masterPaletteFades(16),
      effectSources_(std::size_t(kBridgeEffectSlots)) {
  lastPreviewCard.fill(-2);
  rowNext.fill(-1);
  routeStates.fill(1);
}

EngineBridge::~EngineBridge() = default;

const EngineBridge::SlotRecord& EngineBridge::slotRecord(int slot) const {
  if (static_cast<unsigned>(slot) >= 512u) return emptySlotRecord();
  return slotRecords[std::size_t(slot)];
}

EngineBridge::SlotRecord& EngineBridge::slotRecordMut(int slot) {
  ++stateSerial_;  // the plan reads the generator id of a slot
  return slotRecords[std::size_t(std::clamp(slot, 0, 511))];
}

const EngineBridge::EffectRecord& EngineBridge::effectRecord(int effectSlot) const {
  auto it = effectRecords_.find(effectSlot);
  return it == effectRecords_.end() ? emptyEffectRecord() : it->second;
}

EngineBridge::EffectRecord& EngineBridge::effectRecordFor(int effectSlot) {
  EffectRecord& rec = effectRecords_[effectSlot];
  if (rec.pathsFor != effectSlot) {
    const int t = effectSlot / 8;
    const int i = effectSlot % 8;
    rec.pathsFor = effectSlot;
    rec.paramsForPath = schema::effectSlotKeyPath(t, i, keys::paramsFor());
    rec.paramsPath = schema::effectSlotKeyPath(t, i, keys::params());
    rec.bypassPath = schema::effectSlotKeyPath(t, i, keys::bypass());
    rec.mixPath = schema::effectSlotKeyPath(t, i, keys::mix());
  }
  return rec;
}

void EngineBridge::setEffectOccupied(int effectSlot, bool on) {
  if (static_cast<unsigned>(effectSlot) >= unsigned(kBridgeEffectSlots)) return;
  std::uint64_t& w = occupiedBits_[std::size_t(effectSlot / 64)];
  const std::uint64_t bit = std::uint64_t(1) << (effectSlot % 64);
  if (on == bool(w & bit)) return;
  if (on) {
    w |= bit;
    ++occupiedCount_;
  } else {
    w &= ~bit;
    --occupiedCount_;
  }
  ++stateSerial_;
}

bool EngineBridge::effectOccupied(int effectSlot) const {
  if (static_cast<unsigned>(effectSlot) >= unsigned(kBridgeEffectSlots)) return false;
  return (occupiedBits_[std::size_t(effectSlot / 64)] >> (effectSlot % 64)) & 1u;
}

void EngineBridge::setEffectSource(int effectSlot, std::unique_ptr<Source> source) {
  if (static_cast<unsigned>(effectSlot) >= unsigned(kBridgeEffectSlots)) return;
  const bool on = source != nullptr;
  effectSources_[std::size_t(effectSlot)] = std::move(source);
  setEffectOccupied(effectSlot, on);
}

Source* EngineBridge::effectSource(int effectSlot) const {
  if (static_cast<unsigned>(effectSlot) >= unsigned(kBridgeEffectSlots)) return nullptr;
  return effectSources_[std::size_t(effectSlot)].get();
}

bool EngineBridge::previewSharesOnAir(int generatorSlot) const {
  if (generatorSlot < 256 || generatorSlot > 511) return false;
  const int local = generatorSlot - 256;
  return hasPreview[std::size_t(local / 32)] && shared[std::size_t(local)];
}

float EngineBridge::enginePartMs(std::string_view name) const {
  return engineParts.lastFrameMs(name);
}

void EngineBridge::beginJournalBatch(float dt) {
  journalTime += double(dt);
  journal.clear();
}

void EngineBridge::markPreviewEffectDecks() {
  if (occupiedCount_ == 0) return;
  for (int w = 0; w < kBridgeEffectWords; ++w) {
    std::uint64_t bits = occupiedBits_[std::size_t(w)];
    while (bits) {
      const int e = w * 64 + std::countr_zero(bits);
      bits &= bits - 1;
      if (!effectSources_[std::size_t(e)]) continue;
      const int t = e / 8;
      const int side = t >= 768 ? t - 768 : ((t / 3) / 128) * 8 + ((t / 3) % 128) / 16;
      if (side >= 8 && side <= 15) previewBusy[std::size_t(side % 8)] = true;
    }
  }
}

void EngineBridge::collectEffectActivity(StateTree& working) {
  if (occupiedCount_ == 0) return;
  static const Seg kRouterSource = keys::Source();
  for (int w = 0; w < kBridgeEffectWords; ++w) {
    std::uint64_t bits = occupiedBits_[std::size_t(w)];
    while (bits) {
      const int e = w * 64 + std::countr_zero(bits);
      bits &= bits - 1;
      Source* src = effectSources_[std::size_t(e)].get();
      if (!src) continue;
      EffectRecord& rec = effectRecordFor(e);
      const Property* bypassProp = working.findProp(rec.bypassPath);
      const bool bypass = bypassProp && bypassProp->fval >= 0.5f;
      const Property* mixProp = working.findProp(rec.mixPath);
      float mix = mixProp ? mixProp->fval : 1.f;
      mix = mix == mix ? std::clamp(mix, 0.f, 1.f) : 0.f;
      rec.mix = mix;
      const GeneratorHost* host = src->host();
      if (host && host->isLoaded() && !bypass && mix > 0.f)
        plan_.effectMask[std::size_t(e / 8)] |= std::uint8_t(1u << (e % 8));
      if (rec.id == "ovrak:router-fx" && plan_.routeFxCount < 64) {
        const Property* paramsFor = working.findProp(rec.paramsForPath);
        if (paramsFor && paramsFor->sval == "ovrak:router-fx") {
          const StateNode* params = working.findNode(rec.paramsPath);
          const Property* source = params ? params->prop(kRouterSource.key) : nullptr;
          if (source) {
            const RouteSource r = parseRouteSource(source->sval);
            if (r.kind != 0) {
              RouteFxEntry& entry = plan_.routeFx[std::size_t(plan_.routeFxCount++)];
              entry.target = std::int16_t(e / 8);
              entry.rackSlot = std::int8_t(e % 8);
              entry.source = r;
            }
          }
        }
      }
    }
  }
}

float EngineBridge::readSetting(PathView path, float fallback) const {
  const Property* p = previousWorking_.findProp(path);
  return p ? p->fval : fallback;
}

void EngineBridge::readDeckFacts(const StateTree& published) {
  for (int d = 0; d < 8; ++d) {
    deckLive[std::size_t(d)] = schema::deckHasLayers(published, d);
    const schema::LayerOrder order = schema::mainLayerOrder(published, d);
    occupancy[0][std::size_t(d)] = order.occupied;
    layerCounts[0][std::size_t(d)] = order.count;
  }
}

void EngineBridge::scanPreviews(const StateTree& published) {
  static const Seg kPreviewId = bridgeKey("previewId");
  static const Seg kShared = keys::shared();
  for (int d = 0; d < 8; ++d) {
    const std::size_t ds = std::size_t(d);
    const bool wasPreview = hasPreview[ds];
    const bool side = deckLive[ds] && schema::hasPreviewSide(published, d);
    std::int32_t previewId = -1;
    if (side) {
      const schema::LayerOrder order = schema::layerOrder(published, d, 1);
      occupancy[1][ds] = order.occupied;
      layerCounts[1][ds] = order.count;
      for (int k = 0; k < 32; ++k) {
        const int p = 256 + 32 * d + k;
        const int m = p - 256;
        bool isShared = false;
        if (occupancy[1][ds][std::size_t((p / 2) % 16)] && occupancy[0][ds][std::size_t((m / 2) % 16)]) {
          const StateNode* pn = published.findNode(schema::generatorSlotPath(p));
          const Property* share = pn ? pn->prop(kShared.key) : nullptr;
          const Property* pPlugin = pn ? pn->prop(keys::plugin().key) : nullptr;
          const Property* mPlugin = published.findProp(schema::generatorKeyPath(m, keys::plugin()));
          isShared = share && share->fval >= 0.5f && pPlugin && mPlugin && !pPlugin->sval.empty() &&
                     pPlugin->sval == mPlugin->sval &&
                     sameEffectPlugins(published, 3 * (p / 2) + (p % 2), 3 * (m / 2) + (m % 2));
        }
        if (shared[std::size_t(m)] != isShared) {
          shared[std::size_t(m)] = isShared;
          ++stateSerial_;
        }
      }
      hasPreview[ds] = true;
      const Property* id = published.findProp(schema::cardsKeyPath(d, kPreviewId));
      previewId = id ? schema::roundedValue(id->fval) : -1;
    } else {
      if (wasPreview) {
        occupancy[1][ds] = {};
        layerCounts[1][ds] = 0;
      }
      hasPreview[ds] = false;
    }
    gridDecks[ds] = deckLive[ds] && schema::deckMode(published, d) == 2;
    gridPreviewCard[ds] = gridDecks[ds] && hasPreview[ds] && previewId >= 0;
    if (side && (!hadPreview[ds] || previewId != lastPreviewCard[ds]))
      for (int k = 0; k < 32; ++k) slotRecords[std::size_t(256 + 32 * d + k)].noFade = true;
    hadPreview[ds] = hasPreview[ds];
    lastPreviewCard[ds] = side ? previewId : -2;
  }
}

bool EngineBridge::sameEffectPlugins(const StateTree& tree, int targetA, int targetB) {
  const auto countOf = [&](int t) {
    const Property* p = tree.findProp(schema::effectCountPath(t));
    return p ? std::clamp(schema::roundedValue(p->fval), 0, 8) : 0;
  };
  const int n = countOf(targetA);
  if (n != countOf(targetB)) return false;
  const StateNode* a = tree.findNode(schema::effectSlotsPath(targetA));
  const StateNode* b = tree.findNode(schema::effectSlotsPath(targetB));
  static const std::string empty;
  for (int i = 0; i < n; ++i) {
    const KeyId k = keys::index(i);
    const StateNode* sa = a ? a->child(k) : nullptr;
    const StateNode* sb = b ? b->child(k) : nullptr;
    const Property* pa = sa ? sa->prop(keys::plugin().key) : nullptr;
    const Property* pb = sb ? sb->prop(keys::plugin().key) : nullptr;
    if ((pa ? pa->sval : empty) != (pb ? pb->sval : empty)) return false;
  }
  return true;
}

WatchedViews EngineBridge::readWatched(const StateTree& tree) {
  static const Path watchedPath{keys::ui(), keys::watched()};
  static const Seg kDecks = keys::decks();
  static const Seg kPreviews = bridgeKey("previews");
  static const Seg kDeckWindows = bridgeKey("deckWindows");
  static const Seg kSelection = bridgeKey("selection");
  static const Seg kActiveDeck = keys::activeDeck();
  static const Seg kWorkbench = keys::workbench();
  const StateNode* w = tree.findNode(watchedPath);
  WatchedViews v;
  v.outputs = watchedBits(w, keys::outputs());
  v.decks = watchedBits(w, kDecks);
  v.previews = watchedBits(w, kPreviews);
  v.deckWindows = watchedBits(w, kDeckWindows);
  v.selection = watchedFlag(w, kSelection);
  v.activeDeck = watchedFlag(w, kActiveDeck);
  v.workbench = watchedFlag(w, kWorkbench);
  v.decks |= v.deckWindows;
  v.previews |= v.deckWindows;
  return v;
}

bool EngineBridge::liveValuesChanged(const StateNode& pub, const StateNode& work) const {
  if (!(work.flags & kNodeLiveBelow)) return false;
  if (work.flags & kNodeLive) {
    const std::size_t n = std::min(pub.props.size(), work.props.size());
    for (std::size_t i = 0; i < n; ++i) {
      const Property& p = pub.props[i].second;
      if (!(p.signal || p.engineOut)) continue;
      const Property& q = work.props[i].second;
      // Bitwise so that a NaN that stays NaN counts as unchanged.
      if (std::bit_cast<std::uint32_t>(p.fval) != std::bit_cast<std::uint32_t>(q.fval) || p.sval != q.sval)
        return true;
    }
  }
  const std::size_t n = std::min(pub.children.size(), work.children.size());
  for (std::size_t i = 0; i < n; ++i)
    if (liveValuesChanged(pub.children[i].second, work.children[i].second)) return true;
  return false;
}

// True when the plan and the previous working tree would come out exactly as
// they are: same tree version, no bridge-side change, no effect host that may
// finish loading, and no live value that moved. A bound value is a function of
// its sources, and a source is either live (compared here) or changes only
// with the tree's version, so unchanged sources resolve as before. Anything
// that feeds the plan from time alone (a running fade) must make this false.
bool EngineBridge::planInputsUnchanged(const StateTree& published) const {
  if (!planBuilt_ || published.version != planVersion_ || stateSerial_ != planSerial_) return false;
  if (occupiedCount_ != 0) return false;  // hosts finish loading without a tree change
  if (generatorsBusy_) return false;     // a generator loads or a switch-over runs
  if (fadesInMotion()) return false;
  const StateNode& root = previousWorking_.root;
  if (root.version != published.root.version) return false;
  return !liveValuesChanged(published.root, root);
}

const CompositorPlan& EngineBridge::tickEntities(StateTree& published, float dt, float throttle) {
  const Clock::time_point t0 = Clock::now();
  frameDelta = dt;
  readDeckFacts(published);
  scanPreviews(published);
  solo = schema::soloState(published);
  banksSwapped.fill(false);
  applySwapOps(published);
  adoptAllParameters(published);
  const Clock::time_point t1 = Clock::now();
  spans[0] = msBetween(t0, t1);
  syncGenerators(published);
  publishToxWaiting(published);
  if (!imageCache.empty()) {
    imageCache.pollAll();
    imageCache.collect();
  }
  const Clock::time_point t2 = Clock::now();
  spans[1] = msBetween(t1, t2);
  stepTempo(published, dt, throttle);
  if (!engineParts.entries.empty())
    engineParts.frameAll(&published, &previousWorking_, dt, tempoSnapshot.beats, throttle, nullptr);
  publishPlayheads(published);
  publishRouteStates(published);
  const Clock::time_point t3 = Clock::now();
  spans[2] = msBetween(t2, t3);

  // Nothing the plan reads changed since the last full read: the plan and the
  // previous working tree are still exact, so neither is rebuilt.
  if (planInputsUnchanged(published)) {
    ++idleTicks;
    spans[3] = spans[4] = 0.f;
    resolveMs = {};
    applyParameters(previousWorking_, true);  // targets activated since: everything once
    publishFlowDrives(published);
    spans[5] = msBetween(t3, Clock::now());
    return plan_;
  }

  DeckFacts facts;
  facts.deckLive = &deckLive;
  facts.occupancy = &occupancy;
  facts.layerCounts = &layerCounts;
  facts.hasPreview = &hasPreview;
  const ResolveResult r = resolveWorkTree(published, working_, bindResolver, facts, boundSources);
  activeDeck = r.activeDeck;
  resolveMs = r.ms;
  const Clock::time_point t4 = Clock::now();
  spans[3] = msBetween(t3, t4);
  applyParameters(working_);
  driveOutgoingParameters(working_);
  const Clock::time_point t5 = Clock::now();
  spans[4] = msBetween(t4, t5);
  syncLayers(working_);
  publishFlowDrives(published);
  std::swap(previousWorking_.root, working_.root);
  std::swap(previousWorking_.version, working_.version);
  planBuilt_ = true;
  planVersion_ = published.version;
  planSerial_ = stateSerial_;
  spans[5] = msBetween(t5, Clock::now());
  return plan_;
}

}  // namespace ovrak::engine
