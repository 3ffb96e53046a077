#pragma once
// Questions about the decks, their layer slots, the solo overlay and the
// outputs, answered from a tree. They only read, allocate nothing, and give a
// fixed answer for every missing node or property and every index out of
// range. Deck and output indices count as unsigned (a negative one is beyond 7).
// Global layer index L = (d + 8*side)*16 + l. Safe on any thread that keeps the
// tree it passes unchanged during the call.
#include <array>
#include <cstdint>
#include <string_view>

namespace ovrak {
class StateTree;
struct StateNode;

namespace schema {

struct PixelSize {
  std::int32_t width = 1920;
  std::int32_t height = 1080;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The occupancy of one side of a deck.
struct LayerOrder {
  std::array<std::int32_t, 16> order{};  // occupied slots ascending, then free ones ascending
  std::array<bool, 16> occupied{};       // by slot number
  std::int32_t count = 0;
  bool packed = false;  // the occupied slots are exactly 0..count-1
};

struct LayerStack {
  std::array<bool, 16> ontoBelow{};  // by position in layers.order
  LayerOrder layers;
};

struct SoloState {
  bool active = false;
  std::int32_t deck = -1;
  std::int32_t layer = -1;
  std::int32_t slot = -1;
  std::int32_t generatorSlot = -1;
  std::string_view plugin;  // valid while the tree is unchanged
};

// Nearest integer, halves away from zero (saturating at the int32 range).
std::int32_t roundedValue(float v);

bool isDeckLive(const StateTree& tree, int deck);
const StateNode* deckLayers(const StateTree& tree, int deck);
bool deckHasLayers(const StateTree& tree, int deck);
bool deckHasLayerNode(const StateTree& tree, int deck);
bool hasPreviewSide(const StateTree& tree, int deck);
bool hasSide(const StateTree& tree, int deck, int side);
std::uint32_t liveDeckMask(const StateTree& tree);
int deckMode(const StateTree& tree, int deck);  // 0 Layers, 1 Routing, 2 Grid
bool deckFxOn(const StateTree& tree, int deck);
bool deckHasMasks(const StateTree& tree, int deck);
float deckFadeSec(const StateTree& tree, int deck);

std::array<bool, 16> layerOccupancy(const StateTree& tree, int deck, int side);
std::array<bool, 16> mainLayerOccupancy(const StateTree& tree, int deck);
int layerCount(const StateTree& tree, int deck, int side);
int deckLayerCount(const StateTree& tree, int deck);
LayerOrder layerOrder(const StateTree& tree, int deck, int side);
LayerOrder mainLayerOrder(const StateTree& tree, int deck);
int firstLayerSlot(const StateTree& tree, int deck);
LayerStack layerStack(const StateTree& tree, int deck, int side);
// 0 allowed; 1 no such layer; 2 bottom layer; 3 the layer below is already
// onto its own below; 4 the layer above is already onto this one.
int ontoBelowRefusal(const StateTree& tree, int layer, bool turningOn);
// The same for the layer in `slot` (0..15) of a stack read already.
int ontoBelowRefusal(const LayerStack& stack, int slot, bool turningOn);
int layerContentDeck(const StateTree& tree, int layer);
int deckPick(const StateTree& tree, int deck);
int pickedLayer(const StateTree& tree, int deck, int side);

PixelSize deckSize(const StateTree& tree, int deck);
PixelSize deckRenderSize(const StateTree& tree, int deck);
SoloState soloState(const StateTree& tree);
bool soloTargetGone(const StateTree& tree);

bool isOutputLive(const StateTree& tree, int output);
int outputDeck(const StateTree& tree, int output);
bool outputFollowsDeckSize(const StateTree& tree, int output);
PixelSize outputOwnSize(const StateTree& tree, int output);
PixelSize outputSize(const StateTree& tree, int output);

}  // namespace schema
}  // namespace ovrak
