#pragma once
// Small fixed sections of the tree: undo history readouts, the macro pad, the
// active show, the engine's swap operations, and the eight outputs. Each call
// puts its section back to its defaults. Tree owner's thread.
#include <string_view>

namespace ovrak {
class StateTree;

namespace schema {

inline constexpr std::string_view kMacroPadNote =
    "the selection-following macro pad \xE2\x80\x94 a source's own macros live under "
    "compositor/decks/<d>/layers/<l>/<content|mask>/macros";

void declareHistoryReadouts(StateTree& tree);
void declareMacroPad(StateTree& tree);
void declareActiveShow(StateTree& tree);
void declareSwapOps(StateTree& tree);
void declareOutputs(StateTree& tree);

}  // namespace schema
}  // namespace ovrak
