// Random sequences of deck and effect commands with raw arguments on a full
// tree, one tick each: after every tick a deck is live, every open side is
// packed with a pick on one of its layers, and swap serials only grow.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/services/Deck.h"
#include "ovrak/services/LayerEdits.h"
#include "ovrak/services/SelectionNav.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/Selection.h"
#include "ServicesRig.h"

namespace ovrak {
namespace {

struct DeckSequenceRig : test::ServicesRig {
  DeckSequenceRig() { start([](StateTree& t) { schema::declarePick(t, 0, 3); }); }
  void tick() { runPhases({phaseCommands, phaseStructure, phasePrePublish}); }
};

TEST(DeckSequences, InvariantsHoldAfterEveryTick) {
  const char* commandNames[] = {"layerAdd", "layerRemove", "layerShift", "contentSwap", "slotClear", "slotReload"};
  const char* intArgs[] = {"layerDeck", "layerBank", "layerSlot", "layerTo", "contentSwapA", "contentSwapB",
                           "clearSlot", "reloadSlot"};
  std::ostringstream quiet;
  std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
  std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
  for (unsigned seed = 1; seed <= 6; ++seed) {
    DeckSequenceRig rig;
    std::mt19937 rng(seed);
    int lastSerial = 0;
    for (int step = 0; step < 150; ++step) {
      const int what = static_cast<int>(rng() % 10);
      if (what < 6) {
        for (const char* a : intArgs)
          rig.tree.setFloat(paths::parse(std::string("compositor/commands/") + a),
                            static_cast<float>(static_cast<int>(rng() % 600) - 100));
        rig.tree.fire(paths::parse(std::string("compositor/commands/") + commandNames[rng() % 6]));
      } else if (what < 8) {
        const int d = static_cast<int>(rng() % 8);
        rig.tree.setFloat(paths::parse("compositor/decks/" + std::to_string(d) + "/live"),
                          static_cast<float>(rng() % 2));
      } else {
        const int d = static_cast<int>(rng() % 8);
        Path pick = schema::deckPath(d);
        pick.push_back(keys::pick());
        rig.tree.setFloat(pick, static_cast<float>(static_cast<int>(rng() % 40) - 20));
      }
      rig.tick();

      int live = 0;
      for (int d = 0; d < 8; ++d) {
        if (!schema::isDeckLive(rig.tree, d)) continue;
        ++live;
        for (int side = 0; side < 2; ++side) {
          if (!schema::hasSide(rig.tree, d, side)) continue;
          const schema::LayerOrder order = schema::layerOrder(rig.tree, d, side);
          ASSERT_GT(order.count, 0) << seed << ":" << step;
          ASSERT_TRUE(order.packed) << seed << ":" << step << " deck " << d << " side " << side;
          const Property* pick = rig.tree.findProp(deck::keyPath(deck::sidePath(d, side), keys::pick()));
          if (!pick) continue;
          const int p = schema::roundedValue(pick->fval);
          ASSERT_TRUE(p >= 0 && p < 16 && order.occupied[static_cast<std::size_t>(p)])
              << seed << ":" << step << " deck " << d << " side " << side << " pick " << p;
        }
      }
      ASSERT_GE(live, 1) << seed << ":" << step;
      const int serial = deck::SwapLog::read(rig.tree).head;
      ASSERT_GE(serial, lastSerial) << seed << ":" << step;
      lastSerial = serial;
      quiet.str({});
    }
  }
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
}


// The same with the slot clipboard, the solo, the selection moves and undo:
// the selection also names something that exists after every tick.
TEST(DeckSequences, ClipboardSoloAndSelectionKeepTheInvariants) {
  const char* commands[] = {"compositor/commands/layerAdd",  "compositor/commands/layerRemove",
                            "compositor/commands/layerShift", "compositor/commands/contentSwap",
                            "compositor/commands/slotCopy",  "compositor/commands/slotPaste",
                            "compositor/commands/deckSolo",  "ui/select/commands/left",
                            "ui/select/commands/right",      "ui/select/commands/up",
                            "ui/select/commands/down",       "ui/select/commands/in",
                            "ui/select/commands/out"};
  const char* args[] = {"compositor/commands/layerDeck",    "compositor/commands/layerSlot",
                        "compositor/commands/layerTo",      "compositor/commands/contentSwapA",
                        "compositor/commands/contentSwapB", "compositor/commands/clipSlot",
                        "compositor/commands/soloDeck",     "compositor/commands/soloLayer",
                        "ui/selectionKind",                 "ui/selectionIndex"};
  std::ostringstream quiet;
  std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
  std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
  for (unsigned seed = 11; seed <= 14; ++seed) {
    test::ServicesRig rig;
    ASSERT_TRUE(rig.start([](StateTree& t) {
      schema::declareUiLayout(t);
      schema::declarePick(t, 0, 3);
    }));
    std::mt19937 rng(seed);
    for (int step = 0; step < 120; ++step) {
      const int what = static_cast<int>(rng() % 10);
      if (what < 7) {
        for (const char* a : args) {
          const Path p = paths::parse(a);
          if (rig.tree.findProp(p)) rig.tree.setFloat(p, static_cast<float>(static_cast<int>(rng() % 600) - 100));
        }
        rig.tree.fire(paths::parse(commands[rng() % (sizeof(commands) / sizeof(commands[0]))]));
      } else if (what < 9) {
        rig.tree.setFloat(paths::parse("compositor/decks/" + std::to_string(rng() % 8) + "/live"),
                          static_cast<float>(rng() % 2));
      } else {
        (void)(rng() % 2 ? rig.history.undo(rig.tree) : rig.history.redo(rig.tree));
      }
      rig.runPhases({phaseCommands, phaseStructure, phasePrePublish});
      rig.history.tick(rig.tree, 0, 0.0);
      const Selection s = readSelection(rig.tree);
      if (s.kind != 4) {
        ASSERT_TRUE(deck::resolveSelection(rig.tree, s.kind, s.index).exists)
            << seed << ":" << step << " kind " << s.kind << " index " << s.index;
      }
      int live = 0;
      for (int d = 0; d < 8; ++d) live += schema::isDeckLive(rig.tree, d) ? 1 : 0;
      ASSERT_GE(live, 1);
      quiet.str({});
    }
  }
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
}

}  // namespace
}  // namespace ovrak
