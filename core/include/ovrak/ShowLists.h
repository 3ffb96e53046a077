#pragma once
// What the history reads of the show's numbered lists: timelines on the show
// and rig sides, and cues found by their numbers (thousandths).
#include <cstdint>
#include <optional>
#include <string>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace paths {
// timelines/<i> (show, side 0) or timelines/rig/<i> (rig, side 1).
const Path& timeline(int side, int index);
// First index (0..15 show, 0..7 rig) without a node; -1 when all are used.
int timelineSlotFree(const StateTree& tree, int side);
}  // namespace paths

namespace cues {
struct Found {
  std::int32_t side = 0;  // 1 rig, 0 show list
  std::int32_t index = 0;
  bool found = false;
};

Found findByNumber(const StateTree& tree, int number);
// First index without a node under cues/rig (64) or cues/list (256); 0 when
// the list node is missing; -1 when all are used.
int firstFreeIndex(const StateTree& tree, bool rig);
const Path& cuePath(int side, int index);
std::string cueLabel(int number);
// The number a new cue gets for a requested number (negative: after the
// selected cue); none with the reason in `message` when no number fits.
std::optional<int> newCueNumber(const StateTree& tree, int requested, std::string* message);
}  // namespace cues

}  // namespace ovrak
