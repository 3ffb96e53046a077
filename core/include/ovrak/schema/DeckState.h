#pragma once
// Readers of deck, layer-slot, solo and output state. Each takes the tree it
// reads and returns a plain value; a missing node or property, or an index
// out of range, gives the documented default. Stateless and allocation-free;
// any thread, on a tree that its caller keeps unchanged during the call.
#include <array>
#include <cstdint>
#include <string>

namespace ovrak {
class StateTree;
struct StateNode;

namespace schema {

// The occupancy of one side of a deck.
struct LayerOrder {
  std::array<std::int32_t, 16> order{};  // occupied slots ascending, then the free ones
  std::array<bool, 16> occupied{};
  std::int32_t count = 0;
  bool packed = false;  // occupied slots are exactly 0..count-1
};

// The solo overlay that singles out one on-air layer.
struct SoloState {
  bool active = false;
  std::int32_t deck = -1;
  std::int32_t layer = -1;
  std::int32_t slot = -1;           // deck * 16 + layer
  std::int32_t generatorSlot = -1;  // 2 * slot
  const std::string* plugin = nullptr;  // compositor/solo/plugin; valid while the tree is unchanged
};

struct Size2 {
  std::int32_t width = 1920;
  std::int32_t height = 1080;
};

// Nearest integer, halves away from zero; NaN reads as 0, huge values saturate.
std::int32_t roundValue(float v);

// Declared as in DeckSchema.h, which defines them.
bool isDeckLive(const StateTree& tree, int deck);
int deckMode(const StateTree& tree, int deck);
std::array<bool, 16> layerOccupancy(const StateTree& tree, int deck, int side);

const StateNode* deckLayers(const StateTree& tree, int deck);
bool deckHasLayers(const StateTree& tree, int deck);
bool hasPreviewSide(const StateTree& tree, int deck);
// False in Grid mode or when "masks" is off; true otherwise.
bool deckHasMasks(const StateTree& tree, int deck);

LayerOrder layerOrder(const StateTree& tree, int deck, int side);
LayerOrder mainLayerOrder(const StateTree& tree, int deck);
// The deck a layer shows as its content ("content"/"deck", 0..7), else -1.
int layerContentDeck(const StateTree& tree, int layerId);

SoloState soloState(const StateTree& tree);

bool isOutputLive(const StateTree& tree, int output);
int outputDeck(const StateTree& tree, int output);
// Routed by deck ("routing" 0) and following the deck's size ("resMode" missing or 0).
bool outputFollowsDeck(const StateTree& tree, int output);
Size2 outputOwnSize(const StateTree& tree, int output);

}  // namespace schema
}  // namespace ovrak
