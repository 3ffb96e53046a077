#pragma once
// The engine's settings under the tree's "project" node.
#include "ovrak/Keys.h"
#include "ovrak/schema/Settings.h"  // projectOverride

namespace ovrak {
class StateTree;
}

namespace ovrak::schema {

// Built once; safe from any thread.
const Path& projectEngineMaxPath();
const Path& projectEngineMinPath();
const Path& projectThrottlePath();
const Path& projectWarmEnginesPath();

}  // namespace ovrak::schema
