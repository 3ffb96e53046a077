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
std::size_t uPlan(int i) { return std::size_t(i); }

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
  bool live(int d) const { return inDeckRange(d) && cp.deckLive[uPlan(d)]; }
  bool routingDeck(int d) const { return live(d) && cp.deckRouting[uPlan(d)]; }
  // A Grid deck whose preview side holds no card shows a previewed cell row there.
  bool cellPreviewMode(int d) const { return cp.deckGrid[uPlan(d)] && !cp.gridCellPreview[uPlan(d)]; }
  bool sideExists(int side) const {
    return side < 8 ? cp.deckLive[uPlan(side)] : cp.deckPreview[uPlan(side - 8)];
  }
  bool sharing(int x) const { return x >= 256 && cp.slotMirrored[uPlan(x)]; }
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
  bool isPick(int side, int i) const { return i == p.pick[uPlan(side)] || i == p.pickOther[uPlan(side)]; }
  // The deck window shows the preview side while the deck has one, else the program side.
  bool shownByWindow(int d, int bank) const {
    return (deckWindows >> d & 1u) && (bank == 1) == cp.deckPreview[uPlan(d)];
  }
  bool outputShown(int o) const {
    if (o == 0) return cp.outputLive[0];
    return cp.outputSink[uPlan(o)] || (cp.outputLive[uPlan(o)] && (watchedOutputs >> o & 1u));
  }

  // ---- needs ----
  bool needProgram(int d) {
    if (!live(d) || p.programNeeded[uPlan(d)]) return false;
    p.programNeeded[uPlan(d)] = true;
    return true;
  }
  bool needPreview(int d) {
    if (!live(d) || !cp.deckPreview[uPlan(d)] || p.previewNeeded[uPlan(d)]) return false;
    p.previewNeeded[uPlan(d)] = true;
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
      const MappingPlanSlice& s = m.slices[uPlan(i)];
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
      if (inDeckRange(cp.outputDeck[uPlan(o)]) && outputShown(o)) needProgram(cp.outputDeck[uPlan(o)]);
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
      if (cp.deckPreview[uPlan(d)] && !cell &&
          (cp.cardTaking[uPlan(d)] || cp.cardFading[uPlan(d)] || cp.previewOwned[uPlan(d)] || watchedPreview)) {
        needPreview(d);
      } else if (cell && cp.deckPreview[uPlan(d)] && watchedPreview) {
        const int row = cp.previewCellRow[uPlan(d)];
        if (row >= 0 && row <= 15 && cp.layerPresent[uPlan(128 + 16 * d + row)]) p.previewRow[uPlan(d)] = row;
      }
    }
  }

  bool needOutputDecks(int o) {
    bool changed = false;
    if (inDeckRange(cp.outputDeck[uPlan(o)])) changed |= needProgram(cp.outputDeck[uPlan(o)]);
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
        p.routeLayerDemand[uPlan(r.deck * 16 + r.layer)] = true;
        return needProgram(r.deck);
      case 4: {
        if (r.output < 0 || r.output > 7 || !cp.outputLive[uPlan(r.output)]) return false;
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
    return i == cp.pickTarget[uPlan(side)] || i == cp.pickFrom[uPlan(side)];
  }

  void routerClosure() {
    for (int s = 0; s < slotCount; s += 2)
      if (cp.routeInput[uPlan(s)].kind != 0 && cp.layerPresent[uPlan(s / 2)]) routerSources[uPlan(routerSourceCount++)] = s;
    const int fxCount = std::clamp(cp.routeFxCount, 0, 64);
    if (routerSourceCount == 0 && fxCount == 0) return;
    for (bool changed = true; changed;) {
      changed = false;
      for (int d = 0; d < 8; ++d) {
        if (!routingDeck(d)) continue;
        for (int b = 0; b < 2; ++b) {
          const int side = d + 8 * b;
          if (!p.sideNeeded(side)) continue;
          for (const int pk : {cp.pickTarget[uPlan(side)], cp.pickFrom[uPlan(side)]}) {
            if (pk < 0 || pk > 15 || !cp.layerPresent[uPlan(16 * side + pk)]) continue;
            const int e = cp.layerContentDeck[uPlan(16 * side + pk)];
            if (inDeckRange(e)) changed |= needProgram(e);
          }
        }
      }
      for (int k = 0; k < routerSourceCount; ++k) {
        const int s = routerSources[uPlan(k)], L = s / 2;
        if (!p.sideNeeded(L / 16) || !routingLayerCounts(L)) continue;
        changed |= routeAction(cp.routeInput[uPlan(s)]);
      }
      for (int k = 0; k < fxCount; ++k) {
        const RouteFxEntry& e = cp.routeFx[uPlan(k)];
        const int t = e.target, idx = e.rackSlot;
        if (t < 0 || t > 783 || idx < 0 || idx > 7 || e.source.kind == 0) continue;
        if (!(cp.effectMask[uPlan(t)] >> idx & 1u)) continue;
        const int side = schema::targetDeckIndex(t);
        if (!sideExists(side) || !p.sideNeeded(side)) continue;
        if (t < 768) {
          const int L = t / 3;
          if (!cp.layerPresent[uPlan(L)]) continue;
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
      p.routingActive[uPlan(d)] = routingDeck(d);
      for (int b = 0; b < 2; ++b) {
        const int side = d + 8 * b;
        if (b == 1 && !p.previewNeeded[uPlan(d)]) continue;
        if (!p.routingActive[uPlan(d)]) {
          p.pick[uPlan(side)] = -1;
          p.pickOther[uPlan(side)] = -1;
          p.pickFade[uPlan(side)] = 1.f;
          continue;
        }
        p.pick[uPlan(side)] = cp.pickTarget[uPlan(side)];
        p.pickOther[uPlan(side)] = cp.pickFrom[uPlan(side)];
        p.pickFade[uPlan(side)] = cp.pickProgress[uPlan(side)];
        for (const int pk : {p.pick[uPlan(side)], p.pickOther[uPlan(side)]}) {
          if (pk < 0 || pk > 15 || !cp.layerPresent[uPlan(16 * side + pk)]) continue;
          const int e = cp.layerContentDeck[uPlan(16 * side + pk)];
          if (inDeckRange(e)) (b == 0 ? programDeps : previewDeps)[uPlan(d)] |= 1u << e;
        }
      }
    }
    for (int d = 0; d < 8; ++d)
      for (int e = 0; e < 8; ++e)
        if (previewDeps[uPlan(d)] >> e & 1u) needProgram(e);
    schema::DeckSet needed{};
    for (int d = 0; d < 8; ++d) needed[uPlan(d)] = p.programNeeded[uPlan(d)];
    schema::closeDeckNeeds(needed, programDeps, cp.deckLive);
    schema::DeckSet either{};
    schema::DeckDeps deps{};
    for (int d = 0; d < 8; ++d) {
      p.programNeeded[uPlan(d)] = needed[uPlan(d)];
      either[uPlan(d)] = needed[uPlan(d)] || p.previewNeeded[uPlan(d)];
      deps[uPlan(d)] = programDeps[uPlan(d)] | previewDeps[uPlan(d)];
    }
    const schema::DeckOrder order = schema::deckOrder(either, deps);
    p.deckOrderCount = order.count;
    for (int i = 0; i < 8; ++i) {
      p.deckOrder[uPlan(i)] = order.order[uPlan(i)];
      p.deckCycles[uPlan(i)] = std::int32_t(order.cycles[uPlan(i)]);
    }
  }

  void ontoBelow() {
    for (int d = 0; d < 8; ++d) {
      if (p.routingActive[uPlan(d)]) continue;
      for (int b = 0; b < 2; ++b) {
        const int side = d + 8 * b;
        if (!sideExists(side)) continue;
        const int n = std::clamp(cp.layerCount[uPlan(side)], 1, 16);
        for (int i = 1; i < n; ++i) {
          const int L = 16 * side + i;
          const bool a = cp.layerPresent[uPlan(L)] && cp.ontoBelow[uPlan(L)];
          p.ontoBelowActive[uPlan(L)] = a && !p.ontoBelowActive[uPlan(L - 1)];
        }
      }
    }
  }

  // ---- slot decisions ----
  void setSlot(int x, bool render, IdleReason reason) {
    if (sharing(x)) {
      if (render) p.renderOnAir[uPlan(x - 256)] = true;
      if (pendingReady(x - 256)) p.renderStandby[uPlan(x - 256)] = true;
      p.renderOnAir[uPlan(x)] = false;
      p.idleReason[uPlan(x)] = std::int32_t(IdleReason::CarriedOverFromOnAir);
      return;
    }
    p.renderOnAir[uPlan(x)] = render;
    p.renderStandby[uPlan(x)] = pendingReady(x);
    p.idleReason[uPlan(x)] = std::int32_t(reason);
  }
  void off(int x, IdleReason reason) {
    p.renderOnAir[uPlan(x)] = false;
    p.idleReason[uPlan(x)] = std::int32_t(reason);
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
    if (!cp.layerPresent[uPlan(L)]) {
      offBoth(L, IdleReason::NoLayer);
      return;
    }
    if (b == 1 && !p.previewNeeded[uPlan(d)] && cp.deckGrid[uPlan(d)] && !solo) {
      const bool taken = cp.rowActive[uPlan(16 * d + i)];
      if (taken || i == p.previewRow[uPlan(d)]) {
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
    if (p.routingActive[uPlan(d)]) {
      off(m, IdleReason::NoMasksInRoutingDeck);
      const bool pick = isPick(side, i);
      if (!pick && !shownByWindow(d, b)) {
        if (p.routeLayerDemand[uPlan(L)] && cp.layerContentDeck[uPlan(L)] < 0 && slotPlayable(s)) {
          setSlot(s, ready(s), IdleReason::DrawnForRouter);
          p.drawnForRouter[uPlan(L)] = true;
        } else {
          off(s, IdleReason::NotPicked);
        }
        return;
      }
      const int input = cp.layerContentDeck[uPlan(L)];
      if (inDeckRange(input)) {
        off(s, pick ? IdleReason::None : IdleReason::NotPicked);
        if (p.programNeeded[uPlan(input)]) {
          p.layerDrawn[uPlan(L)] = true;
          p.layerInputDeck[uPlan(L)] = input;
        }
        return;
      }
      if (!slotPlayable(s)) {
        off(s, IdleReason::NoPlugin);
        return;
      }
      setSlot(s, ready(s), pick ? IdleReason::None : IdleReason::NotPicked);
      p.layerDrawn[uPlan(L)] = true;
      return;
    }

    bool routerOnly = false;
    if (cp.layerOpacity[uPlan(L)] == 0.f) {
      if (!p.routeLayerDemand[uPlan(L)]) {
        offBoth(L, IdleReason::LayerOpacityZero);
        return;
      }
      routerOnly = true;
    }
    const bool linked = b == 0 && cp.deckGrid[uPlan(d)] && cp.rowActive[uPlan(16 * d + i)] && !solo && cp.deckPreview[uPlan(d)];
    const bool twinReady =
        linked && cp.layerPresent[uPlan(L + 128)] && slotPlayable(s + 256) && cp.slotOpacity[uPlan(s + 256)] != 0.f;
    const bool contentOn = slotPlayable(s) && cp.slotOpacity[uPlan(s)] != 0.f;
    if (!contentOn && !twinReady) {
      off(s, unplayableOr(s, IdleReason::SlotOpacityZero));
      off(m, IdleReason::ContentOff);
      return;
    }
    if (p.ontoBelowActive[uPlan(L)] && i > 0 && !p.layerDrawn[uPlan(L - 1)]) {
      if (!p.routeLayerDemand[uPlan(L)]) {
        offBoth(L, IdleReason::OntoBelowOff);
        return;
      }
      routerOnly = true;
    }
    if (contentOn)
      setSlot(s, ready(s), routerOnly ? IdleReason::DrawnForRouter : IdleReason::None);
    else
      off(s, unplayableOr(s, IdleReason::SlotOpacityZero));
    p.layerDrawn[uPlan(L)] = !routerOnly;
    p.drawnForRouter[uPlan(L)] = routerOnly;
    if (b == 0) p.rowPreviewLinked[uPlan(L)] = linked;
    if (!cp.deckMasks[uPlan(d)]) {
      off(m, IdleReason::DeckHasNoMasks);
    } else if (slotPlayable(m) && cp.slotOpacity[uPlan(m)] != 0.f) {
      setSlot(m, ready(m), IdleReason::None);
      hasMask[uPlan(L)] = true;
    } else {
      off(m, unplayableOr(m, IdleReason::SlotOpacityZero));
    }
  }

  void execStates() {
    for (int x = 0; x < slotCount; ++x) p.execState[uPlan(x)] = p.renderOnAir[uPlan(x)] || p.renderStandby[uPlan(x)] ? kLive : kIdle;
    for (int L = 0; L < layerCount; ++L) p.layerExecState[uPlan(L)] = p.layerDrawn[uPlan(L)] ? kLive : kIdle;
    for (int L = 0; L < layerCount; ++L) {
      if (!p.drawnForRouter[uPlan(L)]) continue;
      p.layerExecState[uPlan(L)] = kMonitorOnly;
      if (p.execState[uPlan(2 * L)] == kLive) p.execState[uPlan(2 * L)] = kMonitorOnly;
    }
    for (int d = 0; d < 8; ++d) {
      const int row = p.previewRow[uPlan(d)];
      if (row < 0 || row > 15) continue;
      const int x = 2 * (128 + 16 * d + row);
      if (p.execState[uPlan(x)] == kLive && p.idleReason[uPlan(x)] == std::int32_t(IdleReason::CellPreview))
        p.execState[uPlan(x)] = kMonitorOnly;
    }
  }

  void watchSlot(int x) {
    if (!slotPlayable(x)) return;
    if (x % 2 == 1 && !cp.deckMasks[uPlan((x % 256) / 32)]) return;
    const int e = effectiveSlot(x);
    if (ready(x) && !p.renderOnAir[uPlan(e)]) {
      p.renderOnAir[uPlan(e)] = true;
      if (p.execState[uPlan(e)] != kLive) p.execState[uPlan(e)] = kMonitorOnly;
    }
    if (pendingReady(e) && !p.renderStandby[uPlan(e)]) {
      p.renderStandby[uPlan(e)] = true;
      if (p.execState[uPlan(e)] == kIdle) p.execState[uPlan(e)] = kMonitorOnly;
    }
  }
  void watchLayer(int L) {
    if (!slotPlayable(2 * L)) return;
    const int d = (L % 128) / 16;
    watchSlot(2 * L);
    if (!p.routingActive[uPlan(d)]) watchSlot(2 * L + 1);
    p.layerWatched = true;
    watchedLayer = L;
    watchedHasMask = !p.routingActive[uPlan(d)] && cp.deckMasks[uPlan(d)] && slotPlayable(2 * L + 1);
    if (!p.layerDrawn[uPlan(L)]) p.layerExecState[uPlan(L)] = kMonitorOnly;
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
      if (L >= 128 && !(anyPreview && cp.deckPreview[uPlan((L % 128) / 16)])) continue;
      if (occupiedOnly && !cp.layerPresent[uPlan(L)]) continue;
      fn(L);
    }
  }

  void effectMasks() {
    forPlannedLayers(
        [&](int L) {
          const int s = 2 * L, d = (L % 128) / 16;
          const bool contentRuns = p.renderOnAir[uPlan(s)] || p.renderStandby[uPlan(s)] || p.layerInputDeck[uPlan(L)] >= 0;
          if (!sharing(s) && contentRuns) p.effectMask[uPlan(3 * L)] = cp.effectMask[uPlan(3 * L)];
          if (!sharing(s + 1) && (p.renderOnAir[uPlan(s + 1)] || p.renderStandby[uPlan(s + 1)]))
            p.effectMask[uPlan(3 * L + 1)] = cp.effectMask[uPlan(3 * L + 1)];
          if (!p.routingActive[uPlan(d)] && (p.layerDrawn[uPlan(L)] || p.drawnForRouter[uPlan(L)] || L == watchedLayer))
            p.effectMask[uPlan(3 * L + 2)] = cp.effectMask[uPlan(3 * L + 2)];
        },
        true);
    for (int side = 0; side < 16; ++side)
      if (p.sideNeeded(side)) p.effectMask[uPlan(768 + side)] = cp.effectMask[uPlan(768 + side)];
  }

  void routed(const RouteSource& r) {
    if (!inDeckRange(r.deck)) return;
    if (r.kind == 1) p.routedProgramDecks |= std::uint8_t(1u << r.deck);
    if (r.kind == 2) p.routedPreviewDecks |= std::uint8_t(1u << r.deck);
  }
  void routedDecks() {
    const int fxCount = std::clamp(cp.routeFxCount, 0, 64);
    for (int k = 0; k < fxCount; ++k) {
      const RouteFxEntry& e = cp.routeFx[uPlan(k)];
      if (e.target < 0 || e.target > 783 || e.rackSlot < 0 || e.rackSlot > 7) continue;
      if (!(p.effectMask[uPlan(e.target)] >> e.rackSlot & 1u)) continue;
      routed(e.source);
    }
    for (int k = 0; k < routerSourceCount; ++k) {
      const int s = routerSources[uPlan(k)];
      if (p.renderOnAir[uPlan(s)] || p.renderStandby[uPlan(s)]) routed(cp.routeInput[uPlan(s)]);
    }
  }

  void masksBeforeEffects() {
    forPlannedLayers(
        [&](int L) {
          if (!(p.layerDrawn[uPlan(L)] || p.drawnForRouter[uPlan(L)])) return;
          if (p.routingActive[uPlan((L % 128) / 16)] || p.effectMask[uPlan(3 * L + 2)] == 0) return;
          p.fxMasked[uPlan(L)] = hasMask[uPlan(L)] || cp.autoMask[uPlan(L)];
        },
        false);
    if (p.layerWatched && watchedLayer >= 0 && !p.routingActive[uPlan((watchedLayer % 128) / 16)] &&
        p.effectMask[uPlan(3 * watchedLayer + 2)] != 0)
      p.watchedFxMasked = watchedHasMask || cp.autoMask[uPlan(watchedLayer)];
  }

  void counts() {
    for (int x = 0; x < slotCount; ++x) {
      const int L = x / 2, side = L / 16;
      if (cp.layerPresent[uPlan(L)] && sideExists(side)) ++p.presentSlots;
      if (p.execState[uPlan(x)] == kLive) ++p.liveSlots;
      if (p.execState[uPlan(x)] == kMonitorOnly) ++p.monitorOnlySlots;
      if (p.renderStandby[uPlan(x)]) ++p.standbySlots;
    }
    forPlannedLayers(
        [&](int L) {
          p.plannedPasses += int(p.layerDrawn[uPlan(L)]) + int(p.drawnForRouter[uPlan(L)]) + int(p.fxMasked[uPlan(L)]);
          if (L < 128) p.plannedPasses += int(p.rowPreviewLinked[uPlan(L)]);
        },
        false);
    p.plannedPasses += int(p.layerWatched) + int(p.watchedFxMasked);
    for (int d = 0; d < 8; ++d)
      p.plannedPasses +=
          int(p.programNeeded[uPlan(d)]) + int(p.previewNeeded[uPlan(d)]) + int(p.previewRow[uPlan(d)] >= 0);
  }

  void build() {
    p.reset();
    validateWatched();
    solo = inDeckRange(cp.soloDeck) && cp.soloLayer >= 0 && cp.soloLayer <= 127;
    if (solo) {
      watched = WatchedTarget{};
      watchedDecks = watchedPreviews = watchedOutputs = 0;
    }
    for (int d = 0; d < 8; ++d) anyPreview = anyPreview || cp.deckPreview[uPlan(d)];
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
        if (cp.deckPreview[uPlan(d)])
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
