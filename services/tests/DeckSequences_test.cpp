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
#include "ovrak/services/SwapLog.h"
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

}  // namespace
}  // namespace ovrak
