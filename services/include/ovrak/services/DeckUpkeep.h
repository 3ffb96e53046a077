#pragma once
// The per-tick repairs of the deck model: a live deck with structure, packed
// layers on every side, picks inside the layer order, and content slots that
// either play a generator or take a deck input. Application thread.
#include <array>
#include <cstdint>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::deck {

// What the upkeep remembers between ticks; -1 where nothing was seen.
struct UpkeepMemory {
  std::array<std::int32_t, 16> lastPick;
  std::array<std::int32_t, 16> lastPickPos;
  std::array<std::int32_t, 256> lastContentDeck;
  UpkeepMemory() {
    lastPick.fill(-1);
    lastPickPos.fill(-1);
    lastContentDeck.fill(-1);
  }
};

void syncDecksLive(StateTree& tree);
void packLayers(StateTree& tree);
bool syncPicks(StateTree& tree, UpkeepMemory& memory);
bool settleContentInput(StateTree& tree, UpkeepMemory& memory);
bool dropOrderChild(StateTree& tree, PathView path);

}  // namespace ovrak::deck
