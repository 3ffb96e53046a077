#pragma once
// The trees the benchmarks work on: what a fresh project declares, and that
// project with all eight decks live and sixteen layers in each.
#include <vector>

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/OutputConfig.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/schema/Workbench.h"

namespace ovrak::bench {

// The schema sections of the declaration pass, in its order.
inline void declareFreshProject(StateTree& tree) {
  static const std::vector<schema::FocusWindow> windows = {{"deck0", "Deck 1"}, {"library", "Library"}};
  schema::declareEngineSettings(tree);
  schema::declareAppSettings(tree, "/cfg", "1.0");
  schema::declareOutputs(tree);
  schema::declareUiLayout(tree);
  schema::declareUiFocus(tree, windows);
  schema::declareMacroPad(tree);
  schema::declareCompositor(tree);
  schema::declareTempo(tree);
  schema::declareActiveShow(tree);
  schema::declareHistoryReadouts(tree);
  schema::declareWorkbench(tree);
  schema::declareSwapOps(tree);
}

// Deck d live with 16 layers, as the interface leaves it.
inline void declareLiveDeck(StateTree& tree, int d) {
  tree.setFloat(std::vector<Seg>{keys::compositor(), keys::decks(), Seg(keys::index(d)), keys::live()}, 1.f);
  schema::declareDeck(tree, d, 16);
}

inline StateTree fullShowTree() {
  StateTree tree;
  declareFreshProject(tree);
  for (int d = 0; d < 8; ++d) declareLiveDeck(tree, d);
  return tree;
}

}  // namespace ovrak::bench
