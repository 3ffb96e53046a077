#pragma once
// What one engine frame must render: the deck sides something consumes, which
// generator slots play, which layers are drawn, which effect racks run, the
// order in which decks composite, and why every idle slot is idle. Rebuilt
// from its inputs every frame; a plain record with no pointers, so that it can
// be copied into the engine's answer. Built and read on the engine thread.
#include <array>
#include <cstdint>

namespace ovrak {
namespace mapping {
struct MappingFeed;
}
using MappingPlan = mapping::MappingFeed;
}

namespace ovrak::engine {

struct CompositorPlan;
struct SlotPair;

enum class ExecState : std::int32_t { Idle = 0, Live = 1, MonitorOnly = 2 };

// Why a generator slot does not render as part of its deck's output.
enum class IdleReason : std::int32_t {
  None = 0,
  NoPlugin = 1,
  SlotOpacityZero = 2,
  ContentOff = 3,
  LayerOpacityZero = 4,
  DeckNotConsumed = 5,
  NoLayer = 6,
  OtherLayerSoloed = 7,
  DeckHasNoMasks = 8,
  NotPicked = 9,
  NoMasksInRoutingDeck = 10,
  CarriedOverFromOnAir = 11,
  OntoBelowOff = 12,
  CellPreview = 13,
  DrawnForRouter = 14,
};

// The badge text of a reason ("" for None and for codes outside the table).
const char* idleReasonText(std::int32_t reason);

// The user interface's selection as the plan watches it: kind 0 generator
// slot, 1 whole layer, 2 layer content, 3 deck side master, 4 effect slot
// (with a span), 5 workbench.
struct WatchedTarget {
  bool valid = false;
  std::int32_t kind = 0;
  std::int32_t index = 0;
  std::int32_t span = 1;
};

struct RenderPlan {
  RenderPlan() { reset(); }
  void reset();

  std::array<bool, 8> programNeeded;
  std::array<bool, 8> previewNeeded;
  std::array<bool, 512> renderOnAir;
  std::array<bool, 512> renderStandby;
  std::array<std::int32_t, 512> execState;   // ExecState
  std::array<std::int32_t, 512> idleReason;  // IdleReason
  std::array<bool, 256> layerDrawn;
  std::array<std::int32_t, 256> layerExecState;
  bool layerWatched;
  std::array<bool, 256> ontoBelowActive;
  std::array<bool, 128> rowPreviewLinked;
  std::array<std::int32_t, 8> previewRow;
  std::array<std::uint8_t, 784> effectMask;
  std::int16_t watchedEffectLast;
  std::array<bool, 256> fxMasked;
  bool watchedFxMasked;
  std::array<bool, 8> routingActive;
  std::array<std::int32_t, 16> pick;
  std::array<std::int32_t, 16> pickOther;
  std::array<float, 16> pickFade;
  std::array<std::int32_t, 256> layerInputDeck;
  std::array<std::int32_t, 8> deckOrder;
  std::int32_t deckOrderCount;
  std::array<std::int32_t, 8> deckCycles;
  std::array<bool, 256> routeLayerDemand;
  std::array<bool, 256> drawnForRouter;
  std::uint32_t outputsVisited;
  std::uint8_t routedProgramDecks;
  std::uint8_t routedPreviewDecks;
  std::int32_t presentSlots;
  std::int32_t liveSlots;
  std::int32_t monitorOnlySlots;
  std::int32_t standbySlots;
  std::int32_t plannedPasses;

  // Deck side 0..15 (bank * 8 + deck) must be composited.
  bool sideNeeded(int side) const {
    if (side < 0 || side >= 16) return false;
    return side < 8 ? programNeeded[std::size_t(side)] : previewNeeded[std::size_t(side - 8)];
  }
};

// `pairs` holds the 512 slot pairs (null: nothing plays); `mapping` the eight
// mapping blocks. Allocates nothing.
RenderPlan buildRenderPlan(const CompositorPlan& plan, const SlotPair* pairs, const WatchedTarget& watched,
                           std::uint32_t watchedDecks, const std::array<MappingPlan, 8>& mapping,
                           std::uint32_t deckWindows, std::uint32_t watchedOutputs, std::uint32_t watchedPreviews);

}  // namespace ovrak::engine
