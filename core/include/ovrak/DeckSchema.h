#pragma once
// What the history and its classifier read of the compositor's tree layout:
// deck sides and their occupied layer slots, effect stack paths, the
// declarations that recreate layer, slot, stack and surface element nodes,
// and the names the user interface gives decks, slots and surfaces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace engine {
// A path under an effect stack of a deck: the stack id, the effect position
// (-1 for the stack itself), the key after it (0 for none) and how many keys
// were read.
struct CompositorSlot {
  std::int32_t target = -1;
  std::int32_t effectIndex = -1;
  KeyId key = 0;
  std::size_t consumed = 0;
  bool ok = false;
};
CompositorSlot compositorSlotOf(PathView path);
}  // namespace engine

namespace schema {
bool isDeckLive(const StateTree& tree, int deck);
// 0 "Layers", 1 "Routing", 2 "Grid"; other values and decks without layers read as 0.
int deckMode(const StateTree& tree, int deck);
bool hasSide(const StateTree& tree, int deck, int side);
std::array<bool, 16> layerOccupancy(const StateTree& tree, int deck, int side);
int layerCount(const StateTree& tree, int deck, int side);
bool layerInMode2Deck(const StateTree& tree, int slotA, int slotB);

void declareLayer(StateTree& tree, int deck, int layer, int side);
void declareSlot(StateTree& tree, PathView path);
void resetEffectRack(StateTree& tree, PathView path);
void declareSurfaceElement(StateTree& tree, PathView path);
void declareHistoryReadouts(StateTree& tree);

// A deck effect slot's property `key` with nothing after it: effectSlot = stack * 8 + position.
bool effectSlotKeyOf(PathView path, KeyId key, int& effectSlot);
std::string defaultSurfaceName(int index);
}  // namespace schema

std::string deckDisplayName(const StateTree& tree, int deck);

namespace ui {
// The generator-slot form of a slot's label: "Deck 1 preview · Layer 3 · Mask".
std::string generatorSlotLabel(const StateTree& tree, int generatorSlot);
}  // namespace ui

}  // namespace ovrak
