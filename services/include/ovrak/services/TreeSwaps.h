#pragma once
// Moving whole pieces of the deck model inside the tree: bank, row, content
// swaps and layer shifts. MIDI, OSC and Art-Net binds stay with the position;
// other binds and path references follow the content. Each refusal writes one
// line on the error stream and leaves the tree alone. Application thread.
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::deck {

struct ProtocolBind {
  Path path;
  int bindClass = 0;  // BindClass Midi, Osc or ArtNet
  PathId source;
};

std::vector<ProtocolBind> collectProtocolBinds(const StateTree& tree, const std::vector<Path>& paths);
void restoreProtocolBinds(StateTree& tree, const std::vector<Path>& paths, const std::vector<ProtocolBind>& saved);
bool swapProps(StateTree& tree, PathView a, PathView b);

bool swapBanks(StateTree& tree, int deck);
bool swapRow(StateTree& tree, int deck, int row);
bool swapContent(StateTree& tree, int a, int b);
bool shiftLayerInTree(StateTree& tree, int from, int to);

}  // namespace ovrak::deck
