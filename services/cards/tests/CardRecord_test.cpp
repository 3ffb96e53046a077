// The card list of a deck in a declared tree: reading, writing with clamps,
// ids, reconciling and seeding.
#include <gtest/gtest.h>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak::cards {
namespace {

struct CardRecordTest : ::testing::Test {
  void SetUp() override {
    schema::declareCompositor(tree);
  }
  float value(PathView p) const { return tree.findProp(p) ? tree.findProp(p)->fval : -999.f; }
  float deckValue(const char* key) const { return value(schema::deckKeyPath(0, Seg(keys::intern(key)))); }
  float cardsValue(const char* key) const { return value(schema::cardsKeyPath(0, Seg(keys::intern(key)))); }
  static std::vector<CardRecord> named(std::initializer_list<int> ids) {
    std::vector<CardRecord> out;
    for (int id : ids) {
      CardRecord c;
      c.id = id;
      c.name = "C" + std::to_string(id);
      c.state = "{\"blank\":true}";
      out.push_back(c);
    }
    return out;
  }
  StateTree tree;
};

TEST_F(CardRecordTest, ADeckWithoutAListReadsEmptyAndReconcilesToNothing) {
  EXPECT_TRUE(readCard(tree, 0).empty());
  reconcileCards(tree, 0, false);
  EXPECT_EQ(deckValue("card"), -1.f);
  EXPECT_EQ(deckValue("cardSelect"), -1.f);
  EXPECT_EQ(cardsValue("count"), 0.f);
  EXPECT_EQ(tree.findProp(schema::deckKeyPath(0, Seg(keys::intern("card"))))->maxValue, 0.f);
}

TEST_F(CardRecordTest, WritingClampsAndReadingDoesNot) {
  CardRecord c;
  c.id = 4;
  c.transition = 5;
  c.fadeSec = -3.f;
  c.dwell = -0.5f;
  c.weight = -1.f;
  c.follow = -7;
  CardRecord d;
  d.id = 5;
  d.fadeSec = 12.5f;
  d.dwell = 12000.f;
  writeCards(tree, 0, {c, d});
  tree.setFloat(cardKeyPath(0, 0, "transition"), 5.f);  // an outside write past the range
  EXPECT_EQ(readCard(tree, 0)[0].transition, 5);
  writeCards(tree, 0, readCard(tree, 0));
  const auto back = readCard(tree, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].transition, 2);
  EXPECT_EQ(back[0].fadeSec, -1.f);
  EXPECT_EQ(back[0].dwell, -1.f);
  EXPECT_EQ(back[0].weight, 0.f);
  EXPECT_EQ(back[0].follow, -1);
  EXPECT_EQ(back[1].fadeSec, 10.f);
  EXPECT_EQ(back[1].dwell, 9999.f);
  EXPECT_EQ(cardsValue("count"), 2.f);
}

TEST_F(CardRecordTest, ACardWithoutAutoReadsTheDefaults) {
  writeCards(tree, 0, named({1}));
  tree.findNode(schema::cardsListPath(0))->children[0].second.children.clear();
  const CardRecord c = readCard(tree, 0)[0];
  EXPECT_FALSE(c.exclude);
  EXPECT_EQ(c.dwell, -1.f);
  EXPECT_EQ(c.weight, 1.f);
  EXPECT_EQ(c.follow, -1);
}

TEST_F(CardRecordTest, ReconcileRenumbersKeysAndRepairsIds) {
  writeCards(tree, 0, named({1, 2, 3}));
  auto& list = tree.findNode(schema::cardsListPath(0))->children;
  list[1].first = keys::index(2);
  list[2].first = keys::index(3);
  tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("onAirId"))), 2.f);
  tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("previewId"))), 2.f);
  reconcileCards(tree, 0, false);
  ASSERT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)].first, keys::index(i));
  EXPECT_EQ(readCard(tree, 0)[2].id, 3);
  EXPECT_EQ(onAirId(tree, 0), 2);
  EXPECT_EQ(previewId(tree, 0), -1);  // equal to the on-air id
  EXPECT_EQ(deckValue("card"), 1.f);
  EXPECT_EQ(deckValue("cardSelect"), 1.f);
}

TEST_F(CardRecordTest, AMissingOnAirCardFallsBackToTheFirstEmptyStateCardNotPreviewed) {
  auto cards = named({1, 2, 3, 4});
  cards[1].state.clear();
  cards[2].state.clear();
  writeCards(tree, 0, cards);
  tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("onAirId"))), 9.f);
  tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("previewId"))), 2.f);
  EXPECT_TRUE(reconcileCards(tree, 0, false));
  EXPECT_EQ(onAirId(tree, 0), 3);
  EXPECT_EQ(previewId(tree, 0), 2);
  EXPECT_EQ(deckValue("card"), 2.f);
  EXPECT_EQ(deckValue("cardSelect"), 1.f);
  // A preview not in the list goes; keepCard leaves "card" alone.
  tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("previewId"))), 77.f);
  tree.setFloat(schema::deckKeyPath(0, Seg(keys::intern("card"))), 0.f);
  EXPECT_FALSE(reconcileCards(tree, 0, true));
  EXPECT_EQ(previewId(tree, 0), -1);
  EXPECT_EQ(deckValue("card"), 0.f);
  EXPECT_EQ(deckValue("cardSelect"), 2.f);
}

TEST_F(CardRecordTest, IdsOnlyGrow) {
  tree.setFloat(nextIdPath(0), 12.f);
  auto cards = named({10, 11});
  writeCards(tree, 0, cards);
  cards.pop_back();
  writeCards(tree, 0, cards);
  EXPECT_EQ(nextCardId(tree, 0), 12);
  EXPECT_EQ(nextCardId(tree, 0), 13);
  EXPECT_EQ(indexOfCard(cards, 10), 0);
  EXPECT_EQ(indexOfCard(cards, -1), -1);
  EXPECT_EQ(indexOfCard(cards, 11), -1);
}

TEST_F(CardRecordTest, ANewDeckIsSeededOnceWithEightCards) {
  ASSERT_TRUE(needsSeed(tree, 0));
  seedCards(tree, 0);
  const auto cards = readCard(tree, 0);
  ASSERT_EQ(cards.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(cards[static_cast<std::size_t>(i)].id, i + 1);
    EXPECT_EQ(cards[static_cast<std::size_t>(i)].name, "Card " + std::to_string(i + 1));
    EXPECT_EQ(cards[static_cast<std::size_t>(i)].state, i == 0 ? "" : "{\"blank\":true}");
  }
  EXPECT_EQ(onAirId(tree, 0), 1);
  EXPECT_EQ(previewId(tree, 0), -1);
  EXPECT_EQ(deckValue("card"), 0.f);
  EXPECT_FALSE(needsSeed(tree, 0));
  writeCards(tree, 0, {});
  EXPECT_FALSE(needsSeed(tree, 0));
}

TEST_F(CardRecordTest, AGridDeckIsSeededWithGridContents) {
  tree.setFloat(schema::deckKeyPath(0, Seg(keys::intern("mode"))), 2.f);
  seedCards(tree, 0);
  EXPECT_EQ(readCard(tree, 0)[3].state, "{\"grid\":true}");
}

TEST_F(CardRecordTest, OneTransitionListServesEveryCard) {
  writeCards(tree, 0, named({1, 2}));
  const Property* a = tree.findProp(cardKeyPath(0, 0, "transition"));
  const Property* b = tree.findProp(cardKeyPath(0, 1, "transition"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->optionNames, b->optionNames);
  EXPECT_EQ(*transitionNames(), (std::vector<std::string>{"Default", "Cut", "Crossfade"}));
  EXPECT_TRUE(tree.findProp(cardKeyPath(0, 0, "thumbStamp"))->transient);
  EXPECT_FALSE(tree.findProp(cardKeyPath(0, 0, "state"))->bindable);
}

}  // namespace
}  // namespace ovrak::cards
