#pragma once
// Layer add, remove and shift on a deck side (bank 0 on air, 1 the preview),
// keeping the side packed, Grid rows and stored columns in step and Onto
// below valid. Refusals are one line on the error stream. Application thread.
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::deck {

// The deck node (side 0) or its preview node (side 1).
const Path& sidePath(int deck, int side);
// base/key.
Path keyPath(PathView base, Seg key);

bool checkSide(const StateTree& tree, int deck, int side, const char* what);
// A Grid deck edits both open sides whatever bank was asked.
std::vector<int> sidesOf(const StateTree& tree, int deck, int bank);

bool addLayerOnSide(StateTree& tree, int deck, int side);
bool layerAdd(StateTree& tree, int deck, int bank);
bool removeLayerOnSide(StateTree& tree, int deck, int slot, int side);
bool layerRemove(StateTree& tree, int deck, int slot, int bank);
bool shiftLayerOnSide(StateTree& tree, int deck, int from, int to, int side);
bool layerShift(StateTree& tree, int deck, int from, int to, int bank);

void resetGridRow(StateTree& tree, int deck, int row);
void moveGridRowState(StateTree& tree, int deck, int from, int to);
int clearBadOntoBelow(StateTree& tree, int deck, int side);

}  // namespace ovrak::deck
