#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/services/Deck.h"
#include "ovrak/services/SwapLog.h"
#include "ServicesRig.h"

namespace ovrak {
namespace {

Path deckCmdAt(const std::string& text) { return paths::parse(text); }

// The catalog's services with this library's factories, on a tree whose
// deck 0 has 4 layers on both sides and deck 1 has 2.
struct DeckCommandsFixture : ::testing::Test, test::ServicesRig {
  std::vector<std::pair<int, int>> swapped;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(start(
        [](StateTree& t) {
          schema::declareDeck(t, 0, 4);
          schema::declarePick(t, 0, 4);
          schema::declareDeck(t, 1, 2);
          t.setFloat(deckCmdAt("compositor/decks/1/live"), 1.f);
        },
        &error))
        << error;
    for (int s = 0; s < 256; ++s) {
      Path p = schema::slotPath(s);
      p.push_back(keys::content());
      p.push_back(keys::plugin());
      if (tree.findProp(p)) tree.setText(p, "c" + std::to_string(s));
    }
    for (int g = 0; g < 512; ++g) mirrors[static_cast<std::size_t>(g)].generatorId = "m" + std::to_string(g);
    bus.subscribe<SlotsSwapped>([this](const SlotsSwapped& e) { swapped.emplace_back(e.a, e.b); });
  }

  void set(const std::string& arg, float v) {
    ASSERT_TRUE(tree.setFloat(deckCmdAt("compositor/commands/" + arg), v)) << arg;
  }
  // Fires and serves one command; its standard output and error lines.
  std::pair<std::string, std::string> fire(const std::string& command) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(tree.fire(deckCmdAt("compositor/commands/" + command))) << command;
    runPhases({phaseCommands});
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
  }
  std::string plugin(int s) {
    Path p = schema::slotPath(s);
    p.push_back(keys::content());
    p.push_back(keys::plugin());
    const Property* q = tree.findProp(p);
    return q ? q->sval : "<none>";
  }
  float pick(int deck) { return tree.findProp(deckCmdAt("compositor/decks/" + std::to_string(deck) + "/pick"))->fval; }
};

TEST_F(DeckCommandsFixture, LayerAddFillsTheLowestFreeSlotUntilSixteen) {
  EXPECT_EQ(fire("layerAdd").first, "Deck 1: layer 5 created (slot 4)\n");
  set("layerBank", 1);
  EXPECT_EQ(fire("layerAdd").first, "Deck 1 preview: layer 5 created (slot 4)\n");
  set("layerBank", 0);
  for (int i = 5; i < 16; ++i) fire("layerAdd");
  EXPECT_EQ(fire("layerAdd").second, "Layer add ignored: deck 1 is full (16 layers)\n");
  set("layerDeck", 3);
  EXPECT_EQ(fire("layerAdd").second, "Layer add ignored: deck 4 does not exist\n");
}

TEST_F(DeckCommandsFixture, LayerRemoveMovesTheLayersAboveDownWithTheirMirrorsAndPick) {
  tree.setFloat(deckCmdAt("compositor/decks/0/pick"), 3.f);
  set("layerSlot", 1);
  const auto [out, err] = fire("layerRemove");
  EXPECT_EQ(out, "Deck 1: layer slot 1 -> slot 3 (op 1)\nDeck 1: layer slot 1 removed (the layers above moved down one slot)\n");
  EXPECT_EQ(plugin(1), "c2");
  EXPECT_EQ(plugin(2), "c3");
  EXPECT_EQ(plugin(3), "<none>");
  EXPECT_EQ(mirrors[2].generatorId, "m4");  // layer slot 1's content record is layer 2's
  EXPECT_EQ(mirrors[6].generatorId, "m2");  // the removed layer's record sits at the old top
  EXPECT_FLOAT_EQ(pick(0), 2.f);
  EXPECT_EQ(swapped, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));

  set("layerDeck", 1);
  set("layerSlot", 1);
  EXPECT_EQ(fire("layerRemove").first, "Deck 2: layer slot 1 removed\n");
  set("layerSlot", 0);
  EXPECT_EQ(fire("layerRemove").second, "Layer remove ignored: deck 2 has only one layer\n");
  set("layerSlot", 9);
  EXPECT_EQ(fire("layerRemove").second, "Layer remove ignored: deck 2 layer slot 9 does not exist\n");
}

TEST_F(DeckCommandsFixture, LayerShiftStepsMirrorsLogsAndClearsAnInvalidOntoBelow) {
  tree.setFloat(schema::slotOntoBelowPath(1), 1.f);
  set("layerSlot", 2);
  set("layerTo", 0);
  auto [out, err] = fire("layerShift");
  EXPECT_EQ(out, "Deck 1: layer slot 2 -> slot 0 (op 1)\n");
  EXPECT_EQ(swapped, (std::vector<std::pair<int, int>>{{2, 1}, {1, 0}}));
  EXPECT_EQ(plugin(0), "c2");
  EXPECT_EQ(mirrors[0].generatorId, "m4");
  const int firstSerial = deck::SwapLog::read(tree).head;
  EXPECT_EQ(firstSerial, 1);

  set("layerSlot", 0);
  set("layerTo", 2);  // the Onto below layer (now in slot 2) lands at the bottom
  set("layerSlot", 2);
  set("layerTo", 0);
  out = fire("layerShift").first;
  EXPECT_EQ(out, "Deck 1: layer slot 2 -> slot 0 (op 2)\nDeck 1: layer 1 is the bottom layer - its Onto below is cleared\n");
  EXPECT_FLOAT_EQ(tree.findProp(schema::slotOntoBelowPath(0))->fval, 0.f);

  swapped.clear();
  set("layerSlot", 3);
  set("layerTo", 3);
  EXPECT_EQ(fire("layerShift"), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_TRUE(swapped.empty());
}

TEST_F(DeckCommandsFixture, ContentSwapRefusalsAndOneLoggedSwap) {
  struct Case {
    int a, b;
    const char* err;
  };
  const Case refused[] = {
      {131, 147, "Content swap refused: layer 131 <-> layer 147 crosses a bank \u2014 a card is copied, never swapped\n"},
      {3, 130, "Content swap refused: layer 3 <-> layer 130 crosses a bank \u2014 a card is copied, never swapped\n"},
      {3, 30, "Content swap ignored: layer 30 does not exist\n"},
  };
  for (const Case& c : refused) {
    set("contentSwapA", static_cast<float>(c.a));
    set("contentSwapB", static_cast<float>(c.b));
    EXPECT_EQ(fire("contentSwap").second, c.err) << c.a << "," << c.b;
  }
  EXPECT_TRUE(swapped.empty());
  EXPECT_EQ(deck::SwapLog::read(tree).head, 0);

  set("contentSwapA", 3);
  set("contentSwapB", 17);
  EXPECT_EQ(fire("contentSwap").first, "Content swap: layer 3 <-> layer 17 (op 1)\n");
  EXPECT_EQ(plugin(3), "c17");
  EXPECT_EQ(mirrors[6].generatorId, "m34");
  EXPECT_EQ(swapped, (std::vector<std::pair<int, int>>{{3, 17}}));

  tree.setFloat(deckCmdAt("compositor/decks/1/mode"), 2.f);
  set("contentSwapA", 3);
  set("contentSwapB", 145);
  EXPECT_EQ(fire("contentSwap").second,
            "Content swap refused: layer 3 <-> layer 145 - a Grid deck's rows keep their settings; its cells do not "
            "swap\n");
}

TEST_F(DeckCommandsFixture, SlotClearAndReloadCountWithinTheBank) {
  set("clearSlot", 3);
  set("layerBank", 1);
  fire("slotClear");
  Path mask = schema::generatorSlotPath(259);
  mask.push_back(keys::plugin());
  EXPECT_EQ(tree.findProp(mask)->sval, "");
  set("clearSlot", 300);
  EXPECT_EQ(fire("slotClear").second, "Slot clear ignored: source slot 300 does not exist\n");  // whatever the bank

  Path content = schema::generatorSlotPath(2);
  content.push_back(keys::plugin());
  tree.setText(content, "ovrak:router");
  set("reloadSlot", 2);
  set("layerBank", 0);
  const std::string err = fire("slotReload").second;
  EXPECT_NE(err.find("plays nothing a reload can reach"), std::string::npos) << err;
  tree.setText(content, "clip.mp4");
  fire("slotReload");
  content.back() = keys::generation();
  EXPECT_FLOAT_EQ(tree.findProp(content)->fval, 1.f);
}

}  // namespace
}  // namespace ovrak
