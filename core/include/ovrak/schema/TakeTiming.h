#pragma once
// How a Grid row take fades: the first setting found among the preview
// content, the card, and the row's own layer, then the deck defaults and the
// row's override. Read only; any thread that keeps the tree unchanged.
#include <cstdint>

namespace ovrak {
class StateTree;

namespace schema {

struct TakeCandidate {
  int transition = 0;    // 0 deck default, 1 Cut, 2 Crossfade
  float fadeSec = -1.f;  // negative: none set here
};

// Packed as by resolveTransition: kind in the low 32 bits, fade float bits in the high.
std::uint64_t pickTakeTiming(TakeCandidate first, TakeCandidate second, TakeCandidate fallback, int defaultKind,
                             float defaultFadeSec, float overrideSec);
std::uint64_t rowTakeTiming(const StateTree& tree, int deck, int row);

}  // namespace schema
}  // namespace ovrak
