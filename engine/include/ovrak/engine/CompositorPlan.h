#pragma once
// The flat per-frame record in which the engine bridge hands the compositor
// everything it reads, indexed by the engine's id spaces, with the mapping
// blocks of the eight mapping slots. Written by the bridge and read by the
// rest of the same engine frame: engine thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/mapping/MappingFeed.h"
#include "zorp/gpu/PaletteGlsl.h"

namespace ovrak {
class StateTree;

// One slice's mesh as the mapping engine part holds it; unchanged for a given version.
using mapping::SliceMesh;

// The mapping blocks of the eight mapping slots, as the mapping feed fills them.
using MappingPlanMask = mapping::MappingFeedMask;
using MappingPlanSlice = mapping::MappingFeedSlice;
using MappingPlanPlacement = mapping::MappingFeedFixture;
using MappingPlan = mapping::MappingFeed;

namespace engine {

// The palette stage of one layer or deck side; neutral by default.
struct PaletteDraw {
  const ZcPalette* palette0 = nullptr;
  const ZcPalette* palette1 = nullptr;
  float fade = 0.f;
  float amount = 0.f;
  std::int32_t mode = 0;
  bool keep = false;
  bool stepped = false;
  float offset = 0.f;
  float spread = 1.f;
  bool reverse = false;
  bool blendWrap = false;
};

// What the user interface watches, read from ui/watched.
struct WatchedViews {
  std::uint32_t outputs = 0;
  std::uint32_t decks = 0;
  std::uint32_t previews = 0;
  std::uint32_t deckWindows = 0;
  bool selection = false;
  bool activeDeck = false;
  bool workbench = false;
};

// A routed source: kind 1 deck, 2 preview, 3 layer, 4 output (0 none).
struct RouteSource {
  std::int32_t kind = 0;
  std::int32_t deck = 0;
  std::int32_t layer = 0;
  std::int32_t output = 0;
  friend bool operator==(const RouteSource&, const RouteSource&) = default;
};

// A probe source of the workbench: kind 1 deck, 2 layer, 3 output (0 none).
struct ProbeSource {
  std::int32_t kind = 0;
  std::int32_t deck = 0;
  std::int32_t layer = 0;
  std::int32_t output = 0;
  friend bool operator==(const ProbeSource&, const ProbeSource&) = default;
};

struct RouteFxEntry {
  std::int16_t target = -1;
  std::int8_t rackSlot = -1;
  RouteSource source;
};

struct PlanSelection {
  std::int32_t kind = 0;
  std::int32_t index = 0;
  std::int32_t span = 1;
};

// "deck:<d>", "preview:<d>", "layer:<d>/<l>", "output:<o>"; all 0 otherwise.
RouteSource parseRouteSource(std::string_view text);
// "deck:<d>", "layer:<d>/<l>", "output:<o>"; all 0 otherwise.
ProbeSource parseProbeSource(std::string_view text);

struct CompositorPlan {
  CompositorPlan();

  std::array<float, 512> slotOpacity;
  std::array<float, 256> layerOpacity;
  std::array<float, 256> layerHue;
  std::array<float, 256> layerSaturation;
  std::array<float, 16> masterHue;
  std::array<float, 16> masterSaturation;
  std::array<PaletteDraw, 256> layerPalette{};
  std::array<PaletteDraw, 16> masterPalette{};
  std::array<std::int32_t, 256> blendMode{};
  std::array<bool, 256> ontoBelow{};
  std::array<bool, 256> autoMask{};
  std::array<float, 256> autoMaskThreshold;
  std::array<float, 256> autoMaskSoftness;
  std::array<bool, 256> layerPresent{};
  std::array<std::int32_t, 16> layerCount;
  std::array<std::array<std::int32_t, 4>, 256> fxKind{};
  std::array<std::array<float, 4>, 256> fxAmount{};
  std::array<std::array<float, 4>, 256> fxCharacter;
  std::array<std::array<std::int32_t, 4>, 16> masterFxKind{};
  std::array<std::array<float, 4>, 16> masterFxAmount{};
  std::array<std::array<float, 4>, 16> masterFxCharacter;
  std::array<bool, 8> deckLive{};
  std::array<bool, 8> deckPreview{};
  std::array<bool, 8> deckMasks;
  std::array<bool, 8> outputLive{};
  std::array<bool, 8> outputSink{};
  std::array<std::int32_t, 8> outputRouting;
  std::array<std::int32_t, 8> outputDeck{};
  std::int32_t soloDeck = -1;
  std::int32_t soloLayer = -1;
  std::array<bool, 8> deckRouting{};
  std::array<std::int32_t, 16> pickTarget{};
  std::array<std::int32_t, 16> pickFrom;
  std::array<float, 16> pickProgress;
  std::array<std::int32_t, 256> layerContentDeck;
  std::array<bool, 512> slotMirrored{};
  std::array<bool, 8> cardTaking{};
  std::array<bool, 8> cardFading{};
  std::array<bool, 8> previewOwned{};
  std::array<bool, 8> deckGrid{};
  std::array<bool, 8> gridCellPreview{};
  std::array<std::int32_t, 8> previewCellRow;
  std::array<bool, 128> rowActive{};
  std::array<std::uint8_t, 784> effectMask{};
  std::array<RouteSource, 512> routeInput{};
  std::array<bool, 512> routerFx{};
  std::array<RouteFxEntry, 64> routeFx{};
  std::int32_t routeFxCount = 0;
  PlanSelection selection;
  WatchedViews watched;
  bool selectionIsWorkbench = false;
  bool workbenchProbe = false;
  ProbeSource workbenchInput;
  std::int32_t workbenchWidth = 0;
  std::int32_t workbenchHeight = 0;
  std::int32_t background = 0;
  std::array<MappingPlan, 8> mapping{};
};

// Plan adjustments shared with the render plan.
// Zeroes the effect kinds and amounts of the deck's 32 layers and its two masters.
void clearDeckFx(CompositorPlan& plan, int deck);
// Clears the running-effect bits of the layer's whole-layer rack.
void clearLayerFx(CompositorPlan& plan, int layerSlot);
// Targets the solo probe at (deck, layer) and neutralises what would colour it.
void applySoloProbe(CompositorPlan& plan, int deck, int layerSlot);

}  // namespace engine
}  // namespace ovrak
