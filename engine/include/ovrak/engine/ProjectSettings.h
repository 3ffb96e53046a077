#pragma once
// The engine's settings under the tree's "project" node.
#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::schema {

// Built once; safe from any thread.
const Path& projectEngineMaxPath();
const Path& projectEngineMinPath();
const Path& projectThrottlePath();
const Path& projectWarmEnginesPath();

// Kind 0 the engine frame rate, 1 the crossfade seconds: the override under
// project/override when at least 1 (rate) or 0 (crossfade), else the stored
// project value when present, else `fallback`.
float projectOverride(const StateTree& tree, int kind, double fallback);

}  // namespace ovrak::schema
