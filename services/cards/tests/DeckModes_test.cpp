// Deck modes: the check's answers, converting three cards Layers -> Grid ->
// Layers, the filter on direct "mode" writes and the history after a change.
#include <gtest/gtest.h>

#include <string>

#include "CardsTestTree.h"
#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::cards {
namespace {

// A look of `layers` slots, slot i playing "solid-i".
std::string modesTestLook(int layers) {
  StateTree t;
  schema::declareDeck(t, 0, layers);
  for (int l = 0; l < layers; ++l)
    cardstest::setText(t, "compositor/decks/0/layers/" + std::to_string(l) + "/content/plugin", "solid-" + std::to_string(l));
  return contentText(captureContent(t, 0, 0));
}

struct DeckModesTest : ::testing::Test {
  void SetUp() override {
    schema::declareCompositor(tree);
    std::vector<CardRecord> cards(3);
    for (int i = 0; i < 3; ++i) {
      cards[static_cast<std::size_t>(i)].id = nextCardId(tree, 0);
      cards[static_cast<std::size_t>(i)].name = "Card " + std::to_string(i + 1);
    }
    cards[1].state = modesTestLook(5);   // up to index 4
    cards[2].state = modesTestLook(12);  // up to index 11
    writeCards(tree, 0, cards);
    tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("onAirId"))), 1.f);
    reconcileCards(tree, 0, false);
    cardstest::setText(tree, "compositor/decks/0/layers/0/content/plugin", "solid-on-air");
    cardstest::setText(tree, "compositor/decks/0/layers/1/mask/plugin", "circle");
  }
  int mode() const { return schema::deckMode(tree, 0); }
  StateTree tree;
};

TEST_F(DeckModesTest, TheCheckAnswersInOrder) {
  struct Case {
    int deck, mode;
    bool ok, resultOk;
    const char* message;
  };
  const Case cases[] = {
      {3, 2, false, false, "Deck 4 does not exist \u2014 no mode change"},
      {9, 2, false, false, "Deck 10 does not exist \u2014 no mode change"},
      {0, 5, false, false, "Deck 1: no mode 5"},
      {0, 0, false, true, "Deck 1 is already Layers"},
      {0, 2, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const DeckModeCheck check = checkDeckModeChange(tree, c.deck, c.mode);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.resultOk, c.resultOk);
    EXPECT_EQ(check.message, c.message);
  }
  tree.setFloat(paths::parse("compositor/decks/0/cards/fade/taking"), 1.f);
  const DeckModeCheck taking = checkDeckModeChange(tree, 0, 2);
  EXPECT_FALSE(taking.ok);
  EXPECT_EQ(taking.message, "Deck 1: a Take is in flight \u2014 the mode changes after it lands");
  tree.setFloat(paths::parse("compositor/decks/0/cards/fade/taking"), 0.f);
  EXPECT_TRUE(checkDeckModeChange(tree, 0, 2).ok);
  // A row Take counts only in a Grid deck.
  tree.setFloat(schema::cardsRowKeyPath(0, 3, Seg(keys::intern("taking"))), 1.f);
  EXPECT_FALSE(isTaking(tree, 0));
  tree.setFloat(schema::deckKeyPath(0, Seg(keys::intern("mode"))), 2.f);
  EXPECT_TRUE(isTaking(tree, 0));
}

TEST_F(DeckModesTest, LayersToGridAndBackConvertsTheCards) {
  const DeckModeCheck toGrid = checkDeckModeChange(tree, 0, 2);
  ASSERT_TRUE(toGrid.ok);
  const std::string said = setDeckMode(tree, 0, toGrid, nullptr);
  EXPECT_EQ(said.rfind("Deck 1 is now Grid.", 0), 0u) << said;
  EXPECT_EQ(mode(), 2);
  EXPECT_EQ(schema::layerCount(tree, 0, 0), 12);
  EXPECT_EQ(readText(tree, paths::parse("compositor/decks/0/layers/1/mask/plugin")), "");
  for (int l : deckLayerIndexes(tree, 0, 0)) EXPECT_EQ(readFloat(tree, schema::slotColumnPath(l), -9.f), 1.f);
  auto cards = readCard(tree, 0);
  EXPECT_TRUE(cards[0].state.empty());
  for (int i : {1, 2}) {
    const Json doc = parseContent(cards[static_cast<std::size_t>(i)].state);
    ASSERT_TRUE(schema::isGridContent(doc));
    EXPECT_EQ(schema::cellLayerCount(doc), i == 1 ? 5 : 12);
  }

  const DeckModeCheck back = checkDeckModeChange(tree, 0, 0);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(setDeckMode(tree, 0, back, nullptr).rfind("Deck 1 is now Layers.", 0), 0u);
  EXPECT_EQ(mode(), 0);
  cards = readCard(tree, 0);
  EXPECT_TRUE(cards[0].state.empty());
  for (int i : {1, 2}) {
    const Json look = parseContent(cards[static_cast<std::size_t>(i)].state);
    ASSERT_FALSE(look.is_null());
    EXPECT_FALSE(look.contains("column"));
    EXPECT_FALSE(schema::isGridContent(look));
    // The deck's 12 rows, each playing the card's cell or nothing.
    const auto entries = layerEntries(look);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(schema::pluginOf(*schema::childNamed(*entries[4].second, "content")), "solid-4");
    EXPECT_EQ(schema::pluginOf(*schema::childNamed(*entries[11].second, "content")), i == 2 ? "solid-11" : "");
  }
}

TEST_F(DeckModesTest, LayersAndRoutingOnlySwapTheMode) {
  const std::string before = contentText(captureContent(tree, 0, 0));
  const auto cards = readCard(tree, 0);
  setDeckMode(tree, 0, checkDeckModeChange(tree, 0, 1), nullptr);
  EXPECT_EQ(mode(), 1);
  setDeckMode(tree, 0, checkDeckModeChange(tree, 0, 0), nullptr);
  EXPECT_EQ(mode(), 0);
  EXPECT_EQ(contentText(captureContent(tree, 0, 0)), before);
  EXPECT_EQ(readCard(tree, 0), cards);
}

TEST_F(DeckModesTest, GridWithNoCardOnAirNamesNoColumn) {
  tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("onAirId"))), -1.f);
  ASSERT_TRUE(convertDeckMode(tree, 0, 2));
  for (int l : deckLayerIndexes(tree, 0, 0)) EXPECT_EQ(readFloat(tree, schema::slotColumnPath(l), -9.f), -1.f);
}

TEST_F(DeckModesTest, DirectModeWritesMayNotCrossGrid) {
  struct Case {
    int now;
    float write;
    bool refused;
    const char* line;
  };
  const Case cases[] = {
      {0, 2.f, true, "Mode write refused: Deck 1 into Grid converts its cards \u2014 use cards/commands/deckMode\n"},
      {2, 1.f, true, "Mode write refused: Deck 1 out of Grid converts its cards \u2014 use cards/commands/deckMode\n"},
      {0, 1.f, false, ""},
      {2, 2.4f, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    tree.setFloat(schema::deckKeyPath(0, Seg(keys::intern("mode"))), float(c.now));
    UiEdit e;
    e.kind = UiEditKind::setFloat;
    e.path = paths::parse("compositor/decks/0/mode");
    e.value = c.write;
    ASSERT_TRUE(isDeckModePath(e.path));
    testing::internal::CaptureStderr();
    const EditVerdict v = deckModeEditFilter(tree, e);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(v.kind, c.refused ? EditVerdict::refuse : EditVerdict::accept);
  }
  EXPECT_FALSE(isDeckModePath(paths::parse("compositor/decks/0/modes")));
  EXPECT_FALSE(isDeckModePath(paths::parse("compositor/decks/0/x/mode")));
}

TEST_F(DeckModesTest, UndoAfterAConvertingChangeLeavesTheDeckWhole) {
  History history;
  UiEdit e;
  e.kind = UiEditKind::setFloat;
  e.path = paths::parse("compositor/decks/0/layers/0/opacity");
  e.value = 0.25f;
  history.recordEdits(tree, e, 1.0);
  applyEdit(tree, e);
  history.finishEdit(tree, e);
  ASSERT_FALSE(history.undoEntries().empty());
  setDeckMode(tree, 0, checkDeckModeChange(tree, 0, 2), &history);
  const std::string after = contentText(captureContent(tree, 0, 0));
  const auto cards = readCard(tree, 0);
  history.undo(tree);
  EXPECT_EQ(contentText(captureContent(tree, 0, 0)), after);
  EXPECT_EQ(readCard(tree, 0), cards);
  EXPECT_EQ(mode(), 2);
}

}  // namespace
}  // namespace ovrak::cards
