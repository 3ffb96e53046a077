// The render plan: from the compositor plan, the slot pairs and what is
// watched, which deck sides, slots, layers and racks this frame renders.
#include "ovrak/engine/RenderPlan.h"

#include <algorithm>

#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/schema/DeckOrder.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak::engine {

const char* idleReasonText(std::int32_t reason) {
  static constexpr const char* kTexts[] = {"",
                                           "no plugin",
                                           "opacity 0",
                                           "content is off",
                                           "layer opacity 0",
                                           "deck not consumed",
                                           "no layer",
                                           "another layer is soloed",
                                           "deck has no masks",
                                           "not picked",
                                           "no masks in a routing deck",
                                           "carried over from on air",
                                           "onto below, and the layer below is off",
                                           "a cell preview, shown on the preview monitor only",
                                           "drawn for a Router"};
  if (reason < 0 || reason >= std::int32_t(std::size(kTexts))) return "";
  return kTexts[reason];
}

void RenderPlan::reset() {
  programNeeded.fill(false);
  previewNeeded.fill(false);
  renderOnAir.fill(false);
  renderStandby.fill(false);
  execState.fill(0);
  idleReason.fill(0);
  layerDrawn.fill(false);
  layerExecState.fill(0);
  layerWatched = false;
  ontoBelowActive.fill(false);
  rowPreviewLinked.fill(false);
  previewRow.fill(-1);
  effectMask.fill(0);
  watchedEffectLast = -1;
  fxMasked.fill(false);
  watchedFxMasked = false;
  routingActive.fill(false);
  pick.fill(-1);
  pickOther.fill(-1);
  pickFade.fill(1.f);
  layerInputDeck.fill(-1);
  deckOrder.fill(0);
  deckOrderCount = 0;
  deckCycles.fill(0);
  routeLayerDemand.fill(false);
  drawnForRouter.fill(false);
  outputsVisited = 0;
  routedProgramDecks = 0;
  routedPreviewDecks = 0;
  presentSlots = 0;
  liveSlots = 0;
  monitorOnlySlots = 0;
  standbySlots = 0;
  plannedPasses = 0;
}

namespace {

constexpr std::int32_t kIdle = std::int32_t(ExecState::Idle);
constexpr std::int32_t kLive = std::int32_t(ExecState::Live);
constexpr std::int32_t kMonitorOnly = std::int32_t(ExecState::MonitorOnly);

bool inDeckRange(int d) { return d >= 0 && d <= 7; }
std::size_t u(int i) { return std::size_t(i); }

// One build: the inputs, the plan being filled and the build's own scratch.
struct Builder {
  const CompositorPlan& cp;
  const SlotPair* pairs;
  const std::array<MappingPlan, 8>& mapping;
  RenderPlan& p;
  WatchedTarget watched;
  std::uint32_t watchedDecks = 0;
  std::uint32_t deckWindows = 0;
  std::uint32_t watchedOutputs = 0;
  std::uint32_t watchedPreviews = 0;
  bool solo = false;
  bool anyPreview = false;
  int slotCount = 256;
  int layerCount = 128;
  std::array<std::int32_t, 256> routerSources{};  // content slots with a router input
  int routerSourceCount = 0;
  std::array<bool, 256> hasMask{};  // the layer's mask slot renders
  int watchedLayer = -1;
  bool watchedHasMask = false;

  // ---- inputs ----
  bool live(int d) const { return inDeckRange(d) && cp.deckLive[u(d)]; }
  bool routingDeck(int d) const { return live(d) && cp.deckRouting[u(d)]; }
  // A Grid deck whose preview side holds no card shows a previewed cell row there.
  bool cellPreviewMode(int d) const { return cp.deckGrid[u(d)] && !cp.gridCellPreview[u(d)]; }
  bool sideExists(int side) const {
    return side < 8 ? cp.deckLive[u(side)] : cp.deckPreview[u(side - 8)];
  }
  bool sharing(int x) const { return x >= 256 && cp.slotMirrored[u(x)]; }
  int effectiveSlot(int x) const { return sharing(x) ? x - 256 : x; }
  const SlotPair* pairOf(int x) const { return pairs ? &pairs[effectiveSlot(x)] : nullptr; }
  bool ready(int x) const {
    const SlotPair* pair = pairOf(x);
    return pair && pair->onAirSource().hasPendingReady();
  }
  bool slotPlayable(int x) const {
    const SlotPair* pair = pairOf(x);
    return pair && (pair->onAirSource().hasPendingReady() || pair->fadeState != 0);
  }
  bool pendingReady(int x) const {
    if (!pairs) return false;
    const SlotPair& pair = pairs[x];
    return pair.fadeState != 0 && pair.standby().hasPendingReady();
  }
  bool isPick(int side, int i) const { return i == p.pick[u(side)] || i == p.pickOther[u(side)]; }
  // The deck window shows the preview side while the deck has one, else the program side.
  bool shownByWindow(int d, int bank) const {
    return (deckWindows >> d & 1u) && (bank == 1) == cp.deckPreview[u(d)];
  }
  bool outputShown(int o) const {
    if (o == 0) return cp.outputLive[0];
    return cp.outputSink[u(o)] || (cp.outputLive[u(o)] && (watchedOutputs >> o & 1u));
  }

  // ---- needs ----
  bool needProgram(int d) {
    if (!live(d) || p.programNeeded[u(d)]) return false;
    p.programNeeded[u(d)] = true;
    return true;
  }
  bool needPreview(int d) {
    if (!live(d) || !cp.deckPreview[u(d)] || p.previewNeeded[u(d)]) return false;
    p.previewNeeded[u(d)] = true;
    return true;
  }

  void validateWatched() {
    if (!watched.valid) return;
    const auto index = std::uint32_t(watched.index);
    bool ok = true;
    switch (watched.kind) {
      case 0: ok = index <= 511u; break;
      case 1:
      case 2: ok = index <= 255u; break;
      case 3: ok = index <= 15u; break;
      case 4: ok = index <= 6271u; break;
      case 5: break;
      default: ok = false;
    }
    if (!ok) watched = WatchedTarget{};
  }

  bool mappingSlices(const MappingPlan& m) {
    bool changed = false;
    const int n = std::clamp(m.sliceCount, 0, 256);
    for (int i = 0; i < n; ++i) {
      const MappingPlanSlice& s = m.slices[u(i)];
      if (s.enabled && s.opacity > 0.f && inDeckRange(s.sourceDeck)) changed |= needProgram(s.sourceDeck);
    }
    return changed;
  }

  void programSides() {
    if (cp.outputLive[0]) {
      const int d = std::clamp(cp.outputDeck[0], 0, 7);
      if (live(d)) {
        needProgram(d);
      } else {
        for (int e = 0; e < 8; ++e)
          if (live(e)) {
            needProgram(e);
            break;
          }
      }
    }
    for (int o = 1; o < 8; ++o)
      if (inDeckRange(cp.outputDeck[u(o)]) && outputShown(o)) needProgram(cp.outputDeck[u(o)]);
    for (int d = 0; d < 8; ++d)
      if (watchedDecks >> d & 1u) needProgram(d);
    if (watched.valid) {
      switch (watched.kind) {
        case 0: needProgram((watched.index % 256) / 32); break;
        case 1:
        case 2: needProgram((watched.index % 128) / 16); break;
        case 3: needProgram(watched.index % 8); break;
        case 4: needProgram(schema::targetDeck(watched.index / 8)); break;
        default: break;
      }
    }
    for (const MappingPlan& m : mapping) {
      for (int d = 0; d < 8; ++d)
        if (m.deckMask >> d & 1) needProgram(d);
      if (m.output >= 0) {
        const int o = std::min(m.output, 7);
        if (!outputShown(o) || !m.active) continue;
      }
      mappingSlices(m);
      if (inDeckRange(m.underlayDeck)) needProgram(m.underlayDeck);
    }
  }

  void previewSides() {
    for (int d = 0; d < 8; ++d) {
      const bool cell = cellPreviewMode(d);
      const bool watchedPreview = watchedPreviews >> d & 1u;
      if (cp.deckPreview[u(d)] && !cell &&
          (cp.cardTaking[u(d)] || cp.cardFading[u(d)] || cp.previewOwned[u(d)] || watchedPreview)) {
        needPreview(d);
      } else if (cell && cp.deckPreview[u(d)] && watchedPreview) {
        const int row = cp.previewCellRow[u(d)];
        if (row >= 0 && row <= 15 && cp.layerPresent[u(128 + 16 * d + row)]) p.previewRow[u(d)] = row;
      }
    }
  }

  bool needOutputDecks(int o) {
    bool changed = false;
    if (inDeckRange(cp.outputDeck[u(o)])) changed |= needProgram(cp.outputDeck[u(o)]);
    for (const MappingPlan& m : mapping) {
      if (m.output != o || !m.active) continue;
      changed |= mappingSlices(m);
      if (inDeckRange(m.underlayDeck)) changed |= needProgram(m.underlayDeck);
    }
    return changed;
  }

  // What a router input of this kind makes needed; true on a change.
  bool routeAction(const RouteSource& r) {
    switch (r.kind) {
      case 1: return inDeckRange(r.deck) && needProgram(r.deck);
      case 2: return inDeckRange(r.deck) && !cellPreviewMode(r.deck) && needPreview(r.deck);
      case 3:
        if (!inDeckRange(r.deck) || r.layer < 0 || r.layer > 15) return false;
        p.routeLayerDemand[u(r.deck * 16 + r.layer)] = true;
        return needProgram(r.deck);
      case 4: {
        if (r.output < 0 || r.output > 7 || !cp.outputLive[u(r.output)]) return false;
        if (p.outputsVisited >> r.output & 1u) return false;
        p.outputsVisited |= 1u << r.output;
        needOutputDecks(r.output);
        return true;
      }
      default: return false;
    }
  }

  // A layer of a Routing deck takes part only as a pick or when its deck window shows it.
  bool routingLayerCounts(int L) const {
    const int side = L / 16, d = side % 8, b = side / 8;
    if (!routingDeck(d)) return true;
    return isRoutingPick(side, L % 16) || shownByWindow(d, b);
  }
  bool isRoutingPick(int side, int i) const {
    return i == cp.pickTarget[u(side)] || i == cp.pickFrom[u(side)];
  }

  void routerClosure() {
    for (int s = 0; s < slotCount; s += 2)
      if (cp.routeInput[u(s)].kind != 0 && cp.layerPresent[u(s / 2)]) routerSources[u(routerSourceCount++)] = s;
    const int fxCount = std::clamp(cp.routeFxCount, 0, 64);
    if (routerSourceCount == 0 && fxCount == 0) return;
    for (bool changed = true; changed;) {
      changed = false;
      for (int d = 0; d < 8; ++d) {
        if (!routingDeck(d)) continue;
        for (int b = 0; b < 2; ++b) {
          const int side = d + 8 * b;
          if (!p.sideNeeded(side)) continue;
          for (const int pk : {cp.pickTarget[u(side)], cp.pickFrom[u(side)]}) {
            if (pk < 0 || pk > 15 || !cp.layerPresent[u(16 * side + pk)]) continue;
            const int e = cp.layerContentDeck[u(16 * side + pk)];
            if (inDeckRange(e)) changed |= needProgram(e);
          }
        }
      }
      for (int k = 0; k < routerSourceCount; ++k) {
        const int s = routerSources[u(k)], L = s / 2;
        if (!p.sideNeeded(L / 16) || !routingLayerCounts(L)) continue;
        changed |= routeAction(cp.routeInput[u(s)]);
      }
      for (int k = 0; k < fxCount; ++k) {
        const RouteFxEntry& e = cp.routeFx[u(k)];
        const int t = e.target, idx = e.rackSlot;
        if (t < 0 || t > 783 || idx < 0 || idx > 7 || e.source.kind == 0) continue;
        if (!(cp.effectMask[u(t)] >> idx & 1u)) continue;
        const int side = schema::targetDeckIndex(t);
        if (!sideExists(side) || !p.sideNeeded(side)) continue;
        if (t < 768) {
          const int L = t / 3;
          if (!cp.layerPresent[u(L)]) continue;
          if (t % 3 == 2 && routingDeck(side % 8)) continue;
          if (!routingLayerCounts(L)) continue;
        }
        changed |= routeAction(e.source);
      }
    }
  }

  void routingAndOrder() {
    std::array<std::uint32_t, 8> programDeps{}, previewDeps{};
    for (int d = 0; d < 8; ++d) {
      p.routingActive[u(d)] = routingDeck(d);
      for (int b = 0; b < 2; ++b) {
        const int side = d + 8 * b;
        if (b == 1 && !p.previewNeeded[u(d)]) continue;
        if (!p.routingActive[u(d)]) {
          p.pick[u(side)] = -1;
          p.pickOther[u(side)] = -1;
          p.pickFade[u(side)] = 1.f;
          continue;
        }
        p.pick[u(side)] = cp.pickTarget[u(side)];
        p.pickOther[u(side)] = cp.pickFrom[u(side)];
        p.pickFade[u(side)] = cp.pickProgress[u(side)];
        for (const int pk : {p.pick[u(side)], p.pickOther[u(side)]}) {
          if (pk < 0 || pk > 15 || !cp.layerPresent[u(16 * side + pk)]) continue;
          const int e = cp.layerContentDeck[u(16 * side + pk)];
          if (inDeckRange(e)) (b == 0 ? programDeps : previewDeps)[u(d)] |= 1u << e;
        }
      }
    }
    for (int d = 0; d < 8; ++d)
      for (int e = 0; e < 8; ++e)
        if (previewDeps[u(d)] >> e & 1u) needProgram(e);
    schema::DeckSet needed{};
    for (int d = 0; d < 8; ++d) needed[u(d)] = p.programNeeded[u(d)];
    schema::closeDeckNeeds(needed, programDeps, cp.deckLive);
    schema::DeckSet either{};
    schema::DeckDeps deps{};
    for (int d = 0; d < 8; ++d) {
      p.programNeeded[u(d)] = needed[u(d)];
      either[u(d)] = needed[u(d)] || p.previewNeeded[u(d)];
      deps[u(d)] = programDeps[u(d)] | previewDeps[u(d)];
    }
    const schema::DeckOrder order = schema::deckOrder(either, deps);
    p.deckOrderCount = order.count;
    for (int i = 0; i < 8; ++i) {
      p.deckOrder[u(i)] = order.order[u(i)];
      p.deckCycles[u(i)] = std::int32_t(order.cycles[u(i)]);
    }
  }

  void ontoBelow() {
    for (int d = 0; d < 8; ++d) {
      if (p.routingActive[u(d)]) continue;
      for (int b = 0; b < 2; ++b) {
        const int side = d + 8 * b;
        if (!sideExists(side)) continue;
        const int n = std::clamp(cp.layerCount[u(side)], 1, 16);
        for (int i = 1; i < n; ++i) {
          const int L = 16 * side + i;
          const bool a = cp.layerPresent[u(L)] && cp.ontoBelow[u(L)];
          p.ontoBelowActive[u(L)] = a && !p.ontoBelowActive[u(L - 1)];
        }
      }
    }
  }

  // ---- slot decisions ----
  void setSlot(int x, bool render, IdleReason reason) {
    if (sharing(x)) {
      if (render) p.renderOnAir[u(x - 256)] = true;
      if (pendingReady(x - 256)) p.renderStandby[u(x - 256)] = true;
      p.renderOnAir[u(x)] = false;
      p.idleReason[u(x)] = std::int32_t(IdleReason::CarriedOverFromOnAir);
      return;
    }
    p.renderOnAir[u(x)] = render;
    p.renderStandby[u(x)] = pendingReady(x);
    p.idleReason[u(x)] = std::int32_t(reason);
  }
  void off(int x, IdleReason reason) {
    p.renderOnAir[u(x)] = false;
    p.idleReason[u(x)] = std::int32_t(reason);
  }
  void offBoth(int L, IdleReason reason) {
    off(2 * L, reason);
    off(2 * L + 1, reason);
  }
  IdleReason unplayableOr(int x, IdleReason otherwise) const {
    return slotPlayable(x) ? otherwise : IdleReason::NoPlugin;
  }

  void decideLayer(int L) {
    const int b = L / 128, d = (L % 128) / 16, i = L % 16, s = 2 * L, m = s + 1, side = d + 8 * b;
    if (!cp.layerPresent[u(L)]) {
      offBoth(L, IdleReason::NoLayer);
      return;
    }
    if (b == 1 && !p.previewNeeded[u(d)] && cp.deckGrid[u(d)] && !solo) {
      const bool taken = cp.rowActive[u(16 * d + i)];
      if (taken || i == p.previewRow[u(d)]) {
        off(m, IdleReason::DeckHasNoMasks);
        if (!slotPlayable(s))
          off(s, IdleReason::NoPlugin);
        else
          setSlot(s, ready(s), taken ? IdleReason::None : IdleReason::CellPreview);
        return;
      }
    }
    if (!p.sideNeeded(side)) {
      offBoth(L, IdleReason::DeckNotConsumed);
      return;
    }
    if (solo && L != cp.soloLayer) {
      offBoth(L, IdleReason::OtherLayerSoloed);
      return;
    }
    if (p.routingActive[u(d)]) {
      off(m, IdleReason::NoMasksInRoutingDeck);
      const bool pick = isPick(side, i);
      if (!pick && !shownByWindow(d, b)) {
        if (p.routeLayerDemand[u(L)] && cp.layerContentDeck[u(L)] < 0 && slotPlayable(s)) {
          setSlot(s, ready(s), IdleReason::DrawnForRouter);
          p.drawnForRouter[u(L)] = true;
        } else {
          off(s, IdleReason::NotPicked);
        }
        return;
      }
      const int input = cp.layerContentDeck[u(L)];
      if (inDeckRange(input)) {
        off(s, pick ? IdleReason::None : IdleReason::NotPicked);
        if (p.programNeeded[u(input)]) {
          p.layerDrawn[u(L)] = true;
          p.layerInputDeck[u(L)] = input;
        }
        return;
      }
      if (!slotPlayable(s)) {
        off(s, IdleReason::NoPlugin);
        return;
      }
      setSlot(s, ready(s), pick ? IdleReason::None : IdleReason::NotPicked);
      p.layerDrawn[u(L)] = true;
      return;
    }

    bool routerOnly = false;
    if (cp.layerOpacity[u(L)] == 0.f) {
      if (!p.routeLayerDemand[u(L)]) {
        offBoth(L, IdleReason::LayerOpacityZero);
        return;
      }
      routerOnly = true;
    }
    const bool linked = b == 0 && cp.deckGrid[u(d)] && cp.rowActive[u(16 * d + i)] && !solo && cp.deckPreview[u(d)];
    const bool twinReady =
        linked && cp.layerPresent[u(L + 128)] && slotPlayable(s + 256) && cp.slotOpacity[u(s + 256)] != 0.f;
    const bool contentOn = slotPlayable(s) && cp.slotOpacity[u(s)] != 0.f;
    if (!contentOn && !twinReady) {
      off(s, unplayableOr(s, IdleReason::SlotOpacityZero));
      off(m, IdleReason::ContentOff);
      return;
    }
    if (p.ontoBelowActive[u(L)] && i > 0 && !p.layerDrawn[u(L - 1)]) {
      if (!p.routeLayerDemand[u(L)]) {
        offBoth(L, IdleReason::OntoBelowOff);
        return;
      }
      routerOnly = true;
    }
    if (contentOn)
      setSlot(s, ready(s), routerOnly ? IdleReason::DrawnForRouter : IdleReason::None);
    else
      off(s, unplayableOr(s, IdleReason::SlotOpacityZero));
    p.layerDrawn[u(L)] = !routerOnly;
    p.drawnForRouter[u(L)] = routerOnly;
    if (b == 0) p.rowPreviewLinked[u(L)] = linked;
    if (!cp.deckMasks[u(d)]) {
      off(m, IdleReason::DeckHasNoMasks);
    } else if (slotPlayable(m) && cp.slotOpacity[u(m)] != 0.f) {
      setSlot(m, ready(m), IdleReason::None);
      hasMask[u(L)] = true;
    } else {
      off(m, unplayableOr(m, IdleReason::SlotOpacityZero));
    }
  }

  void execStates() {
    for (int x = 0; x < slotCount; ++x) p.execState[u(x)] = p.renderOnAir[u(x)] || p.renderStandby[u(x)] ? kLive : kIdle;
    for (int L = 0; L < layerCount; ++L) p.layerExecState[u(L)] = p.layerDrawn[u(L)] ? kLive : kIdle;
    for (int L = 0; L < layerCount; ++L) {
      if (!p.drawnForRouter[u(L)]) continue;
      p.layerExecState[u(L)] = kMonitorOnly;
      if (p.execState[u(2 * L)] == kLive) p.execState[u(2 * L)] = kMonitorOnly;
    }
    for (int d = 0; d < 8; ++d) {
      const int row = p.previewRow[u(d)];
      if (row < 0 || row > 15) continue;
      const int x = 2 * (128 + 16 * d + row);
      if (p.execState[u(x)] == kLive && p.idleReason[u(x)] == std::int32_t(IdleReason::CellPreview))
        p.execState[u(x)] = kMonitorOnly;
    }
  }

  void watchSlot(int x) {
    if (!slotPlayable(x)) return;
    if (x % 2 == 1 && !cp.deckMasks[u((x % 256) / 32)]) return;
    const int e = effectiveSlot(x);
    if (ready(x) && !p.renderOnAir[u(e)]) {
      p.renderOnAir[u(e)] = true;
      if (p.execState[u(e)] != kLive) p.execState[u(e)] = kMonitorOnly;
    }
    if (pendingReady(e) && !p.renderStandby[u(e)]) {
      p.renderStandby[u(e)] = true;
      if (p.execState[u(e)] == kIdle) p.execState[u(e)] = kMonitorOnly;
    }
  }
  void watchLayer(int L) {
    if (!slotPlayable(2 * L)) return;
    const int d = (L % 128) / 16;
    watchSlot(2 * L);
    if (!p.routingActive[u(d)]) watchSlot(2 * L + 1);
    p.layerWatched = true;
    watchedLayer = L;
    watchedHasMask = !p.routingActive[u(d)] && cp.deckMasks[u(d)] && slotPlayable(2 * L + 1);
    if (!p.layerDrawn[u(L)]) p.layerExecState[u(L)] = kMonitorOnly;
  }
  void watchTarget() {
    if (!watched.valid) return;
    switch (watched.kind) {
      case 0: watchSlot(watched.index); break;
      case 1: watchLayer(watched.index); break;
      case 2: watchSlot(2 * watched.index); break;
      case 4: {
        p.watchedEffectLast = std::int16_t(watched.index + std::max(watched.span, 1) - 1);
        const int t = watched.index / 8;
        if (t >= 768) break;
        if (t % 3 == 0) watchSlot(2 * (t / 3));
        if (t % 3 == 1) watchSlot(2 * (t / 3) + 1);
        if (t % 3 == 2) watchLayer(t / 3);
        break;
      }
      default: break;
    }
  }

  template <class Fn>
  void forPlannedLayers(Fn&& fn, bool occupiedOnly) {
    for (int L = 0; L < 256; ++L) {
      if (L >= 128 && !(anyPreview && cp.deckPreview[u((L % 128) / 16)])) continue;
      if (occupiedOnly && !cp.layerPresent[u(L)]) continue;
      fn(L);
    }
  }

  void effectMasks() {
    forPlannedLayers(
        [&](int L) {
          const int s = 2 * L, d = (L % 128) / 16;
          const bool contentRuns = p.renderOnAir[u(s)] || p.renderStandby[u(s)] || p.layerInputDeck[u(L)] >= 0;
          if (!sharing(s) && contentRuns) p.effectMask[u(3 * L)] = cp.effectMask[u(3 * L)];
          if (!sharing(s + 1) && (p.renderOnAir[u(s + 1)] || p.renderStandby[u(s + 1)]))
            p.effectMask[u(3 * L + 1)] = cp.effectMask[u(3 * L + 1)];
          if (!p.routingActive[u(d)] && (p.layerDrawn[u(L)] || p.drawnForRouter[u(L)] || L == watchedLayer))
            p.effectMask[u(3 * L + 2)] = cp.effectMask[u(3 * L + 2)];
        },
        true);
    for (int side = 0; side < 16; ++side)
      if (p.sideNeeded(side)) p.effectMask[u(768 + side)] = cp.effectMask[u(768 + side)];
  }

  void routed(const RouteSource& r) {
    if (!inDeckRange(r.deck)) return;
    if (r.kind == 1) p.routedProgramDecks |= std::uint8_t(1u << r.deck);
    if (r.kind == 2) p.routedPreviewDecks |= std::uint8_t(1u << r.deck);
  }
  void routedDecks() {
    const int fxCount = std::clamp(cp.routeFxCount, 0, 64);
    for (int k = 0; k < fxCount; ++k) {
      const RouteFxEntry& e = cp.routeFx[u(k)];
      if (e.target < 0 || e.target > 783 || e.rackSlot < 0 || e.rackSlot > 7) continue;
      if (!(p.effectMask[u(e.target)] >> e.rackSlot & 1u)) continue;
      routed(e.source);
    }
    for (int k = 0; k < routerSourceCount; ++k) {
      const int s = routerSources[u(k)];
      if (p.renderOnAir[u(s)] || p.renderStandby[u(s)]) routed(cp.routeInput[u(s)]);
    }
  }

  void masksBeforeEffects() {
    forPlannedLayers(
        [&](int L) {
          if (!(p.layerDrawn[u(L)] || p.drawnForRouter[u(L)])) return;
          if (p.routingActive[u((L % 128) / 16)] || p.effectMask[u(3 * L + 2)] == 0) return;
          p.fxMasked[u(L)] = hasMask[u(L)] || cp.autoMask[u(L)];
        },
        false);
    if (p.layerWatched && watchedLayer >= 0 && !p.routingActive[u((watchedLayer % 128) / 16)] &&
        p.effectMask[u(3 * watchedLayer + 2)] != 0)
      p.watchedFxMasked = watchedHasMask || cp.autoMask[u(watchedLayer)];
  }

  void counts() {
    for (int x = 0; x < slotCount; ++x) {
      const int L = x / 2, side = L / 16;
      if (cp.layerPresent[u(L)] && sideExists(side)) ++p.presentSlots;
      if (p.execState[u(x)] == kLive) ++p.liveSlots;
      if (p.execState[u(x)] == kMonitorOnly) ++p.monitorOnlySlots;
      if (p.renderStandby[u(x)]) ++p.standbySlots;
    }
    forPlannedLayers(
        [&](int L) {
          p.plannedPasses += int(p.layerDrawn[u(L)]) + int(p.drawnForRouter[u(L)]) + int(p.fxMasked[u(L)]);
          if (L < 128) p.plannedPasses += int(p.rowPreviewLinked[u(L)]);
        },
        false);
    p.plannedPasses += int(p.layerWatched) + int(p.watchedFxMasked);
    for (int d = 0; d < 8; ++d)
      p.plannedPasses +=
          int(p.programNeeded[u(d)]) + int(p.previewNeeded[u(d)]) + int(p.previewRow[u(d)] >= 0);
  }

  void build() {
    p.reset();
    validateWatched();
    solo = inDeckRange(cp.soloDeck) && cp.soloLayer >= 0 && cp.soloLayer <= 127;
    if (solo) {
      watched = WatchedTarget{};
      watchedDecks = watchedPreviews = watchedOutputs = 0;
    }
    for (int d = 0; d < 8; ++d) anyPreview = anyPreview || cp.deckPreview[u(d)];
    slotCount = anyPreview ? 512 : 256;
    layerCount = anyPreview ? 256 : 128;
    if (solo) {
      needProgram(cp.soloDeck);
    } else {
      programSides();
      if (anyPreview) previewSides();
      routerClosure();
    }
    routingAndOrder();
    ontoBelow();
    for (int L = 0; L < 128; ++L) decideLayer(L);
    if (anyPreview)
      for (int d = 0; d < 8; ++d)
        if (cp.deckPreview[u(d)])
          for (int L = 128 + 16 * d; L < 128 + 16 * (d + 1); ++L) decideLayer(L);
    execStates();
    watchTarget();
    effectMasks();
    routedDecks();
    masksBeforeEffects();
    counts();
  }
};

}  // namespace

RenderPlan buildRenderPlan(const CompositorPlan& plan, const SlotPair* pairs, const WatchedTarget& watched,
                           std::uint32_t watchedDecks, const std::array<MappingPlan, 8>& mapping,
                           std::uint32_t deckWindows, std::uint32_t watchedOutputs, std::uint32_t watchedPreviews) {
  RenderPlan out;
  Builder b{plan, pairs, mapping, out, watched};
  b.watchedDecks = watchedDecks & 0xFFu;
  b.deckWindows = deckWindows & 0xFFu;
  b.watchedOutputs = watchedOutputs & 0xFFu;
  b.watchedPreviews = watchedPreviews & 0xFFu;
  b.build();
  return out;
}

}  // namespace ovrak::engine
