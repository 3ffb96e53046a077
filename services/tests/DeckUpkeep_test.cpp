#include "ovrak/services/DeckUpkeep.h"

#include <gtest/gtest.h>

#include <string>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Sections.h"

namespace ovrak {
namespace {

Path upkeepTestAt(const std::string& text) { return paths::parse(text); }

struct DeckUpkeepFixture : ::testing::Test {
  StateTree tree;
  deck::UpkeepMemory memory;
  void SetUp() override {
    schema::declareCompositor(tree);
    schema::declareSwapOps(tree);
  }
  std::string out(auto&& step) {
    testing::internal::CaptureStdout();
    step();
    return testing::internal::GetCapturedStdout();
  }
  void setNumber(const std::string& path, float v) {
    tree.ensureProp(upkeepTestAt(path), PropType::Float);
    tree.setFloat(upkeepTestAt(path), v);
  }
  float number(const std::string& path) { return tree.findProp(upkeepTestAt(path))->fval; }
};

TEST_F(DeckUpkeepFixture, ALiveDeckGetsThreeLayersAndADeckSetNotLiveIsRetired) {
  setNumber("compositor/decks/0/live", 0.f);
  EXPECT_EQ(out([&] { deck::syncDecksLive(tree); }), "");  // deck 0 made live again, structure kept
  EXPECT_TRUE(schema::isDeckLive(tree, 0));

  setNumber("compositor/decks/2/live", 1.f);
  EXPECT_EQ(out([&] { deck::syncDecksLive(tree); }), "Deck 3 created\n");
  EXPECT_EQ(schema::deckLayerCount(tree, 2), 3);
  setNumber("compositor/decks/2/live", 0.f);
  EXPECT_EQ(out([&] { deck::syncDecksLive(tree); }), "Deck 3 removed\n");
  EXPECT_FALSE(schema::deckHasLayerNode(tree, 2));
  EXPECT_NE(tree.findProp(upkeepTestAt("compositor/decks/2/name")), nullptr);
}

TEST_F(DeckUpkeepFixture, LayersArePackedFromTheHighestGapAndAnEmptySideGetsOneBack) {
  schema::declareDeck(tree, 0, 6);
  for (int l : {1, 3, 4}) schema::removeLayer(tree, 0, l, 0);
  tree.setText(upkeepTestAt("compositor/decks/0/layers/5/content/plugin"), "five");
  tree.setText(upkeepTestAt("compositor/decks/0/layers/2/content/plugin"), "two");
  EXPECT_EQ(out([&] { deck::packLayers(tree); }),
            "Deck 1: layer slot 4 was empty \u2014 the layers above it moved down one slot\n"
            "Deck 1: layer slot 3 was empty \u2014 the layers above it moved down one slot\n"
            "Deck 1: layer slot 1 was empty \u2014 the layers above it moved down one slot\n");
  const schema::LayerOrder order = schema::layerOrder(tree, 0, 0);
  EXPECT_EQ(order.count, 3);
  EXPECT_TRUE(order.packed);
  EXPECT_EQ(tree.findProp(upkeepTestAt("compositor/decks/0/layers/1/content/plugin"))->sval, "two");
  EXPECT_EQ(tree.findProp(upkeepTestAt("compositor/decks/0/layers/2/content/plugin"))->sval, "five");

  for (int l : {0, 1, 2}) schema::removeLayer(tree, 0, l, 0);
  EXPECT_EQ(out([&] { deck::packLayers(tree); }), "Deck 1: layer 1 restored (a deck needs one)\n");
  EXPECT_EQ(out([&] { deck::packLayers(tree); }), "");
}

TEST_F(DeckUpkeepFixture, APickThatLostItsLayerFallsToTheLowestAndPickPosMovesThePick) {
  setNumber("compositor/decks/0/pick", 2.f);
  deck::syncPicks(tree, memory);
  EXPECT_FLOAT_EQ(number("compositor/decks/0/pickPos"), 2.f);
  setNumber("compositor/decks/0/pickPos", 1.f);  // the user moved the position
  EXPECT_TRUE(deck::syncPicks(tree, memory));
  EXPECT_FLOAT_EQ(number("compositor/decks/0/pick"), 1.f);
  schema::removeLayer(tree, 0, 1, 0);
  schema::removeLayer(tree, 0, 2, 0);
  EXPECT_TRUE(deck::syncPicks(tree, memory));
  EXPECT_FLOAT_EQ(number("compositor/decks/0/pick"), 0.f);
  EXPECT_FLOAT_EQ(number("compositor/decks/0/pickPos"), 0.f);
  EXPECT_FALSE(deck::syncPicks(tree, memory));
}

TEST_F(DeckUpkeepFixture, ASlotEitherPlaysAGeneratorOrTakesADeckInput) {
  const std::string content = "compositor/decks/0/layers/0/content/";
  tree.setFloat(upkeepTestAt(content + "deck"), 2.f);
  deck::settleContentInput(tree, memory);
  tree.setText(upkeepTestAt(content + "plugin"), "new.so");  // a generator loaded over the input
  EXPECT_TRUE(deck::settleContentInput(tree, memory));
  EXPECT_FLOAT_EQ(number(content + "deck"), -1.f);
  EXPECT_EQ(tree.findProp(upkeepTestAt(content + "plugin"))->sval, "new.so");

  tree.setFloat(upkeepTestAt(content + "deck"), 2.f);  // an input chosen over the generator
  EXPECT_TRUE(deck::settleContentInput(tree, memory));
  EXPECT_EQ(tree.findProp(upkeepTestAt(content + "plugin"))->sval, "");
  EXPECT_FLOAT_EQ(number(content + "deck"), 2.f);
  EXPECT_FALSE(deck::settleContentInput(tree, memory));
}

}  // namespace
}  // namespace ovrak
