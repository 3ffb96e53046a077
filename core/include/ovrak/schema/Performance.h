#pragma once
// The performance readouts under "debug" that windows and other programs
// read. Declared on the thread that owns the tree.
#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace schema {

// debug/engine/frameMs: the engine's last frame time in milliseconds.
const Path& engineFrameMsPath();

void declarePerformance(StateTree& tree);

}  // namespace schema
}  // namespace ovrak
