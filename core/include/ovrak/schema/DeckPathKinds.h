#pragma once
// Where a tree path lies inside a deck, and the Grid-deck questions about
// mask slots. Read only; any thread that keeps the tree unchanged.
#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace schema {

// 0 other; 1 a layer's content and below; 2 another child of a layer and
// below; 3 below the deck master. The deck is written for kinds 1..3 only.
int classifyDeckPath(PathView path, int& deck);
// The mask generator slot id of a layer's mask "plugin" or "deck" property, else -1.
int maskSourceSlot(PathView path);
// True when the flag is set, the id is 0..511 and its deck is in Grid mode.
bool gridDeckMaskSlot(const StateTree& tree, int generatorSlot, bool mask);

}  // namespace schema
}  // namespace ovrak
