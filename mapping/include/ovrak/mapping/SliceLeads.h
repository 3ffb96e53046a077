#pragma once
// The lead relation of slices: a slice may follow another and then takes the
// input rect, fit, warp and masks of the slice at the root of its lead chain.
// Resolving chains, refusing and repairing cycles and copying a leader's
// geometry to its followers, on the tree under mapping/<slot>/slices.
// Application thread.
#include <unordered_map>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::mapping {

struct LeadResolution {
  int leadId = 0;
  int leadIndex = -1;
  int leader = -1;  // the root of the chain; -1 when none or a cycle
};

int clampedSliceCount(const StateTree& tree, int slot);
int sliceId(const StateTree& tree, int slot, int index);
int sliceLeadId(const StateTree& tree, int slot, int index);
// The first slice with that id; -1 when id <= 0 or none.
int sliceIndexOfId(const StateTree& tree, int slot, int id);
LeadResolution resolveLead(const StateTree& tree, int slot, int index);
bool leadWouldCycle(const StateTree& tree, int slot, int index, int leadId);
// The slices whose chain ends at this one, ascending.
std::vector<int> followersOf(const StateTree& tree, int slot, int index);

// Slice id -> the lead it had after the last repair pass.
using LeadMemory = std::unordered_map<int, int>;
// Takes back the lead change that closed a cycle; true when it changed the tree.
bool repairLeadCycles(StateTree& tree, int slot, LeadMemory& memory);
// Copies every leader's input rect, fit, warp and masks to its followers.
bool syncFollowers(StateTree& tree, int slot);
bool copyTextIfDifferent(StateTree& tree, const Path& from, const Path& to);

}  // namespace ovrak::mapping
