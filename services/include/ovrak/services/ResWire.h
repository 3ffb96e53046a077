#pragma once
// Resolution wiring: the resolution parameters of components playing in
// layer slots are bound (Hard) to their deck's width and height, following a
// user list of parameter names; switching the setting off unbinds them again.
// Application thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrak {
class StateTree;
struct StateNode;
}  // namespace ovrak

namespace ovrak::deck {

struct ResWireSnapshot {
  std::uint64_t settingsVersion = ~std::uint64_t(0);
  bool enabled = true;
  std::string names;
};

bool resWireEnabled(const StateTree& tree);
// The name list: the setting's lines, trimmed, without empty ones.
std::vector<std::string> resWireNames(const StateTree& tree);
// (property name, is height) pairs to bind, by the matching rule.
std::vector<std::pair<std::string, bool>> findResolutionParams(const StateNode& params,
                                                               const std::vector<std::string>& names);

void wireSlot(StateTree& tree, int generatorSlot);
void wireAll(StateTree& tree);
void unwireAll(StateTree& tree);
// Takes a snapshot of the settings without wiring anything.
void snapshotResWire(const StateTree& tree, ResWireSnapshot& snap);
// Each tick: wires or unwires when the two settings changed.
void watchResWireSettings(StateTree& tree, ResWireSnapshot& snap);

}  // namespace ovrak::deck
