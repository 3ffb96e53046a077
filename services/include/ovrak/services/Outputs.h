#pragma once
// The Outputs service: the eight output slots' settings, their add, remove and
// deck-override commands, and the hand-over of changed window and sender
// settings to the main thread. Application thread only.
#include <memory>

#include "ovrak/Services.h"

namespace ovrak {

class StateTree;

// Declares outputs/<o>, the transient deck overrides and outputs/commands.
void declareOutputsService(StateTree& tree);

// The first free slot made live; its index, or -1 when all eight are live.
int addOutput(StateTree& tree);
// Takes slot o out of use, unless it is not live or the last live one.
bool removeLiveOutput(StateTree& tree, int o);
// Clamps deck to -1..7 (-1 clears); false when nothing changed.
bool setDeckOverride(StateTree& tree, int o, int deck);
// Output 0 counts as live when its "live" is missing.
int liveOutputCount(const StateTree& tree);

void makeOutputsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring);

}  // namespace ovrak
