// Swap operations: structural moves the application queued, carried out on the
// bridge's own objects so that generators travel with their content instead
// of being unloaded and loaded again.
#include <algorithm>
#include <array>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {

namespace {

struct SwapOp {
  std::int64_t serial = 0;
  int kind = 0;
  int a = 0;
  int b = 0;
  int deck = -1;
};

Seg swapKey(const char* text) { return Seg(keys::intern(text)); }

const Property* swapPropOf(const StateNode* n, Seg key) { return n ? n->prop(key.key) : nullptr; }

RenderSize deckSize(const Renderer* renderer, int deck) {
  if (!renderer) return {kDefaultRenderWidth, kDefaultRenderHeight};
  return renderer->deckRenderSize(deck);
}

bool pairSwitching(const SlotPair& pair) { return pair.fadeState != 0 && pair.standby().hasPendingReady(); }

// Paths built into per-thread buffers, so that swaps allocate only while warming.
const Path& joined(PathView base, std::initializer_list<Seg> more, int which) {
  thread_local std::array<Path, 2> buffers;
  Path& p = buffers[std::size_t(which & 1)];
  p.assign(base.begin(), base.end());
  p.insert(p.end(), more.begin(), more.end());
  return p;
}

}  // namespace

void EngineBridge::applySwapOps(const StateTree& published) {
  static const Seg kHead = swapKey("head");
  static const Seg kSerial = keys::serial();
  static const Seg kKind = keys::kind();
  static const Seg kLayerA = swapKey("layerA");
  static const Seg kLayerB = swapKey("layerB");
  static const Seg kDeck = keys::deck();
  swapsThisFrame.clear();
  const StateNode* ops = published.findNode(schema::swapOpsPath());
  const Property* headProp = swapPropOf(ops, kHead);
  if (!headProp) return;
  const std::int64_t head = schema::roundedValue(headProp->fval);
  if (head <= std::int64_t(appliedSwapSerial)) return;

  std::array<SwapOp, 8> found{};
  int count = 0;
  for (int i = 0; i < 8; ++i) {
    const StateNode* entry = ops->child(keys::index(i));
    const Property* serial = swapPropOf(entry, kSerial);
    if (!serial) continue;
    SwapOp op;
    op.serial = schema::roundedValue(serial->fval);
    if (op.serial <= std::int64_t(appliedSwapSerial) || op.serial > head) continue;
    const Property* kind = swapPropOf(entry, kKind);
    op.kind = kind ? schema::roundedValue(kind->fval) : 0;
    const Property* a = swapPropOf(entry, kLayerA);
    const Property* b = swapPropOf(entry, kLayerB);
    const Property* d = swapPropOf(entry, kDeck);
    bool ok = false;
    switch (op.kind) {
      case 1: ok = d != nullptr; break;
      case 5: ok = d && a; break;
      case 3: ok = a && b && d; break;
      case 0:
      case 2:
      case 4: ok = a && b; break;
      default: break;
    }
    if (!ok) continue;
    op.a = a ? schema::roundedValue(a->fval) : 0;
    op.b = b ? schema::roundedValue(b->fval) : 0;
    op.deck = (op.kind == 0 || op.kind == 2 || op.kind == 4) ? -1 : schema::roundedValue(d->fval);
    found[std::size_t(count++)] = op;
  }
  std::sort(found.begin(), found.begin() + count, [](const SwapOp& x, const SwapOp& y) { return x.serial < y.serial; });
  for (int i = 0; i < count; ++i) {
    const SwapOp& op = found[std::size_t(i)];
    switch (op.kind) {
      case 0: swapLayerSlots(op.a, op.b); break;
      case 1: swapBanks(op.deck); break;
      case 2: moveLayerSlot(op.a, op.b); break;
      case 3: moveEffectInRack(op.deck, op.a, op.b); break;
      case 4: moveEffectSlot(published, op.a, op.b); break;
      case 5: swapRow(op.deck, op.a); break;
      default: break;
    }
    appliedSwapSerial = std::uint32_t(op.serial);
  }
  appliedSwapSerial = std::uint32_t(std::max<std::int64_t>(appliedSwapSerial, head));
  ++stateSerial_;
}

void EngineBridge::exchangeGeneratorSlots(int e, int f) {
  if (pairs) pairs[e].swap(pairs[f]);
  std::swap(paramMirror[std::size_t(e)], paramMirror[std::size_t(f)]);
  std::swap(mirrorOwner[std::size_t(e)], mirrorOwner[std::size_t(f)]);
  std::swap(slotRecords[std::size_t(e)], slotRecords[std::size_t(f)]);
  if (renderer) swapSlotRecords(*renderer, e, f);
}

void EngineBridge::resizeForDeck(int slot) {
  if (!pairs) return;
  const RenderSize size = deckSize(renderer, (slot % 256) / 32);
  SlotPair& pair = pairs[slot];
  if (GeneratorHost* h = pair.onAirSource().host(); h && h->isLoaded()) h->resize(size.width, size.height);
  if (pairSwitching(pair)) pair.standby().host()->resize(size.width, size.height);
}

void EngineBridge::swapLayerSlots(int a, int b) {
  if (a == b || static_cast<unsigned>(a) > 255u || static_cast<unsigned>(b) > 255u) return;
  const RenderSize sa = deckSize(renderer, (a % 128) / 16);
  const RenderSize sb = deckSize(renderer, (b % 128) / 16);
  const bool resize = sa.width != sb.width || sa.height != sb.height;
  for (int j = 0; j < 2; ++j) {
    const int e = 2 * a + j;
    const int f = 2 * b + j;
    if (pairs) pairs[e].swap(pairs[f]);
    if (resize) {
      resizeForDeck(e);
      resizeForDeck(f);
    }
    std::swap(paramMirror[std::size_t(e)], paramMirror[std::size_t(f)]);
    std::swap(mirrorOwner[std::size_t(e)], mirrorOwner[std::size_t(f)]);
    std::swap(slotRecords[std::size_t(e)], slotRecords[std::size_t(f)]);
    previousWorking_.swapNodes(schema::generatorSlotPath(e), joined(schema::generatorSlotPath(f), {}, 1));
    if (renderer) swapSlotRecords(*renderer, e, f);
  }
  previousWorking_.swapNodes(joined(schema::slotPath(a), {keys::fx()}, 0), joined(schema::slotPath(b), {keys::fx()}, 1));
  if (renderer) swapLayerRecords(*renderer, a, b);
  for (int k = 0; k < 24; ++k) swapEffectSlots(24 * a + k, 24 * b + k);
  previousWorking_.swapOrCopyNodes(joined(schema::slotPath(a), {keys::effects()}, 0),
                                   joined(schema::slotPath(b), {keys::effects()}, 1));
  swapsThisFrame.push_back({a, b, true, true, true});
}

void EngineBridge::moveLayerSlot(int from, int to) {
  if (from == to || static_cast<unsigned>(from) > 255u || static_cast<unsigned>(to) > 255u) return;
  if (from / 16 != to / 16) return;  // another deck or bank
  const int step = to > from ? 1 : -1;
  for (int p = from; p != to; p += step) {
    const int q = p + step;
    swapLayerSlots(p, q);
    // The layer's palette and, on air, its row take travel with it.
    std::swap(layerPaletteFades[std::size_t(p)], layerPaletteFades[std::size_t(q)]);
    if (p < 128) std::swap(rowFades[std::size_t(p)], rowFades[std::size_t(q)]);
  }
}

void EngineBridge::swapBanks(int deck) {
  if (static_cast<unsigned>(deck) > 7u) return;
  for (int i = 0; i < 16; ++i) {
    const int t = 16 * deck + i;
    const int m = t + 128;
    std::array<bool, 2> swapped{};
    for (int j = 0; j < 2; ++j) {
      const int g = 2 * t + j;
      const int h = 2 * m + j;
      if (shared[std::size_t(g)]) continue;
      exchangeGeneratorSlots(g, h);
      previousWorking_.swapOrCopyNodes(schema::generatorSlotPath(g), joined(schema::generatorSlotPath(h), {}, 1));
      for (int k = 0; k < 8; ++k) swapEffectSlots(8 * (3 * t + j) + k, 8 * (3 * m + j) + k);
      swapped[std::size_t(j)] = true;
    }
    previousWorking_.swapOrCopyNodes(joined(schema::slotPath(t), {keys::fx()}, 0),
                                     joined(schema::slotPath(m), {keys::fx()}, 1));
    if (renderer) swapLayerRecords(*renderer, t, m);
    std::swap(layerPaletteFades[std::size_t(t)], layerPaletteFades[std::size_t(m)]);
    for (int k = 0; k < 8; ++k) swapEffectSlots(24 * t + 16 + k, 24 * m + 16 + k);
    previousWorking_.swapOrCopyNodes(joined(schema::slotPath(t), {keys::effects()}, 0),
                                     joined(schema::slotPath(m), {keys::effects()}, 1));
    swapsThisFrame.push_back({t, m, swapped[0], swapped[1], true});
  }
  for (int k = 0; k < 8; ++k) swapEffectSlots(8 * (768 + deck) + k, 8 * (776 + deck) + k);
  previousWorking_.swapOrCopyNodes(schema::targetEffectsPath(768 + deck),
                                   joined(schema::targetEffectsPath(776 + deck), {}, 1));
  std::swap(masterPaletteFades[std::size_t(deck)], masterPaletteFades[std::size_t(deck + 8)]);
  for (int k = 0; k < 32; ++k) shared[std::size_t(32 * deck + k)] = false;
  previewBusy[std::size_t(deck)] = true;
  banksSwapped[std::size_t(deck)] = true;
  cardFades[std::size_t(deck)].settleAfterSwap();  // the take is done; its arming stays consumed
}

void EngineBridge::swapRow(int deck, int row) {
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(row) > 15u) return;
  const int t = 16 * deck + row;
  const int g = 2 * t;
  const int h = g + 256;
  bool content = false;
  if (!shared[std::size_t(g)]) {
    exchangeGeneratorSlots(g, h);
    previousWorking_.swapOrCopyNodes(schema::generatorSlotPath(g), joined(schema::generatorSlotPath(h), {}, 1));
    for (int k = 0; k < 8; ++k) swapEffectSlots(24 * t + k, 24 * (t + 128) + k);
    content = true;
  }
  shared[std::size_t(g)] = false;
  swapsThisFrame.push_back({t, t + 128, content, false, false});
  previewBusy[std::size_t(deck)] = true;
  // The main side is drawn at the weight the preview had until the row is idle.
  RowFade& f = rowFades[std::size_t(t)];
  f.level = f.target == 1 || f.from == 1 ? f.sideOneWeight() : 1.f;
  f.settleAfterSwap();
}

void EngineBridge::moveEffectInRack(int target, int from, int to) {
  if (static_cast<unsigned>(target) >= 784u || from == to || static_cast<unsigned>(from) > 7u ||
      static_cast<unsigned>(to) > 7u)
    return;
  const int step = to > from ? 1 : -1;
  const Path& slots = schema::effectSlotsPath(target);
  thread_local Path base;
  base.assign(slots.begin(), slots.end());
  for (int p = from; p != to; p += step) {
    const int q = p + step;
    swapEffectSlots(8 * target + p, 8 * target + q);
    previousWorking_.swapOrCopyNodes(joined(base, {Seg(keys::index(p))}, 0), joined(base, {Seg(keys::index(q))}, 1));
  }
}

void EngineBridge::moveEffectSlot(const StateTree& published, int from, int to) {
  if (from == to || static_cast<unsigned>(from) >= unsigned(kBridgeEffectSlots) ||
      static_cast<unsigned>(to) >= unsigned(kBridgeEffectSlots))
    return;
  if (effectSources_[std::size_t(to)]) clearEffectSlot(to, true);
  effectRecords_.erase(to);
  swapEffectSlots(from, to);
  auto it = effectRecords_.find(to);
  if (it != effectRecords_.end()) {
    const Path& gen = schema::effectSlotKeyPath(to / 8, to % 8, keys::generation());
    if (const Property* p = published.findProp(gen)) it->second.generation = p->fval;
  }
  const Path& fromSlots = schema::effectSlotsPath(from / 8);
  const Path& src = joined(fromSlots, {Seg(keys::index(from % 8))}, 0);
  if (previousWorking_.findNode(src)) {
    const Path& toSlots = schema::effectSlotsPath(to / 8);
    previousWorking_.copyNode(src, joined(toSlots, {Seg(keys::index(to % 8))}, 1));
  }
}

void EngineBridge::swapEffectSlots(int a, int b) {
  if (a == b || static_cast<unsigned>(a) >= unsigned(kBridgeEffectSlots) ||
      static_cast<unsigned>(b) >= unsigned(kBridgeEffectSlots))
    return;
  auto ra = effectRecords_.find(a);
  auto rb = effectRecords_.find(b);
  const bool hasA = effectSources_[std::size_t(a)] || ra != effectRecords_.end();
  const bool hasB = effectSources_[std::size_t(b)] || rb != effectRecords_.end();
  if (!hasA && !hasB) return;

  std::swap(effectSources_[std::size_t(a)], effectSources_[std::size_t(b)]);
  setEffectOccupied(a, effectSources_[std::size_t(a)] != nullptr);
  setEffectOccupied(b, effectSources_[std::size_t(b)] != nullptr);

  if (ra != effectRecords_.end() && rb != effectRecords_.end()) {
    std::swap(ra->second, rb->second);
  } else if (ra != effectRecords_.end()) {
    effectRecords_[b] = std::move(ra->second);
    effectRecords_.erase(a);
  } else if (rb != effectRecords_.end()) {
    effectRecords_[a] = std::move(rb->second);
    effectRecords_.erase(b);
  }
  for (int e : {a, b})
    if (auto it = effectRecords_.find(e); it != effectRecords_.end()) it->second.pathsFor = -1;

  const auto deckOf = [](int e) {
    const int t = e / 8;
    if (t >= 768) return t - 768;
    const int layer = e / 24;
    return (layer / 128) * 8 + (layer % 128) / 16;
  };
  const RenderSize sa = deckSize(renderer, deckOf(a) % 8);
  const RenderSize sb = deckSize(renderer, deckOf(b) % 8);
  if (sa.width == sb.width && sa.height == sb.height) return;
  for (int e : {a, b}) {
    const Source* s = effectSources_[std::size_t(e)].get();
    GeneratorHost* h = s ? s->host() : nullptr;
    if (!h || !h->isLoaded()) continue;
    const RenderSize size = e == a ? sa : sb;
    h->resize(size.width, size.height);
  }
}

}  // namespace ovrak::engine
