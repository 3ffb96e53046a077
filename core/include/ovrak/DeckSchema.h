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
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Sections.h"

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
// The deck queries and declarations themselves live in schema/DeckQueries.h,
// schema/DeckDeclare.h and schema/Sections.h.
bool layerInMode2Deck(const StateTree& tree, int slotA, int slotB);


// A deck effect slot's property `key` with nothing after it: effectSlot = stack * 8 + position.
bool effectSlotKeyOf(PathView path, KeyId key, int& effectSlot);
std::string defaultSurfaceName(int index);
}  // namespace schema

std::string deckDisplayName(const StateTree& tree, int deck);
// The same, appended to `out` (no allocation once `out` has room).
void appendDeckDisplayName(std::string& out, const StateTree& tree, int deck);

namespace ui {
// The generator-slot form of a slot's label: "Deck 1 preview · Layer 3 · Mask".
std::string generatorSlotLabel(const StateTree& tree, int generatorSlot);
}  // namespace ui

}  // namespace ovrak
