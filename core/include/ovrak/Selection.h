#pragma once
// The user's selection as stored under "ui", read with its index clamped to
// the range of its kind.
#include <cstdint>

namespace ovrak {
class StateTree;

struct Selection {
  // 0 layer part (2 * layer slot + part), 1 and 2 layer slot, 3 deck,
  // 4 effect slot (target * 8 + position), 5 the workbench.
  std::int32_t kind = 0;
  std::int32_t index = 0;
  std::int32_t span = 1;  // consecutive effects; 1 for every other kind
};

Selection readSelection(const StateTree& tree);

}  // namespace ovrak
