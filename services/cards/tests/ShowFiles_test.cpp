// Show documents as the cards read them: browsing another show's cards,
// taking one card with its look, and what an adopted show declares.
#include <gtest/gtest.h>

#include <string>

#include "CardsTestTree.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/ShowFiles.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::cards {
namespace {

// Deck 0: three cards, card 1 on air (red), card 2 stored (green), card 3
// previewed (blue, in the preview bank). Deck 1: a Grid deck whose card 2
// column has a stored cell in row 1 and plays a live cell in row 0.
CardRecord showFilesCard(std::int32_t id, std::string name, std::string state = {}) {
  CardRecord c;
  c.id = id;
  c.name = std::move(name);
  c.state = std::move(state);
  return c;
}

struct ShowFilesTest : ::testing::Test {
  void SetUp() override {
    schema::declareCompositor(tree);
    schema::declareDeck(tree, 1, 3);
    tree.setFloat(paths::parse("compositor/decks/1/live"), 1.f);
    cardstest::setText(tree, "compositor/decks/0/layers/0/content/plugin", "red");
    std::vector<CardRecord> cards(3);
    for (int i = 0; i < 3; ++i) cards[static_cast<std::size_t>(i)] = showFilesCard(i + 1, "C" + std::to_string(i + 1));
    StateTree other;
    schema::declareDeck(other, 0, 3);
    cardstest::setText(other, "compositor/decks/0/layers/0/content/plugin", "green");
    green = contentText(captureContent(other, 0, 0));
    cards[1].state = green;
    writeCards(tree, 0, cards);
    schema::declarePick(tree, 0, 3);
    cardstest::setText(tree, "compositor/decks/0/preview/layers/0/content/plugin", "blue");
    tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("onAirId"))), 1.f);
    tree.setFloat(schema::cardsKeyPath(0, Seg(keys::intern("previewId"))), 3.f);

    tree.setFloat(schema::deckKeyPath(1, Seg(keys::intern("mode"))), 2.f);
    Json grid = Json{{"grid", true}};
    grid["layers"]["children"] = Json::array({Json{
        {"name", "1"},
        {"children", Json::array({Json{{"name", "content"}, {"props", Json::array({Json{{"name", "plugin"}, {"type", "text"}, {"sval", "stored-1"}}})}}})}}});
    writeCards(tree, 1, {showFilesCard(1, "G1"), showFilesCard(2, "G2", contentText(grid))});
    tree.setFloat(schema::cardsKeyPath(1, Seg(keys::intern("onAirId"))), 1.f);
    cardstest::setText(tree, "compositor/decks/1/layers/0/content/plugin", "live-0");
    tree.setFloat(schema::slotColumnPath(16), 2.f);
    document = treejson::toJson(tree);
  }
  StateTree tree;
  Json document;
  std::string green;
};

TEST_F(ShowFilesTest, BrowsingListsTheCardsOfLiveDecks) {
  std::vector<BrowseEntry> entries;
  ASSERT_TRUE(readShowFile(document, entries, nullptr));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "C1");
  EXPECT_TRUE(entries[0].onAir);
  EXPECT_FALSE(entries[2].onAir);
  EXPECT_EQ(entries[2].pos, 2);
  EXPECT_EQ(entries[3].deck, 1);
  EXPECT_EQ(entries[3].deckName, "Deck 2");
  for (const BrowseEntry& e : entries) EXPECT_EQ(e.thumbStamp, 0);
  // Deck 1 no longer live: skipped.
  tree.setFloat(paths::parse("compositor/decks/1/live"), 0.f);
  ASSERT_TRUE(readShowFile(treejson::toJson(tree), entries, nullptr));
  EXPECT_EQ(entries.size(), 3u);
  // The live tree's list carries the cards' own stamps, and is published.
  tree.findProp(cardKeyPath(0, 1, "thumbStamp"))->fval = 7.f;
  const auto mine = browseThisShow(tree);
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[1].thumbStamp, 7);
  declareBrowse(tree);
  writeBrowseList(tree, "other", mine);
  EXPECT_EQ(readText(tree, paths::parse("cards/browse/show")), "other");
  EXPECT_EQ(readFloat(tree, paths::parse("cards/browse/count"), -1.f), 3.f);
  EXPECT_EQ(readText(tree, paths::parse("cards/browse/list/2/name")), "C3");
  EXPECT_TRUE(tree.findProp(paths::parse("cards/browse/list/2/onAir"))->transient);
}

TEST_F(ShowFilesTest, ACardIsTakenWithTheLookItShows) {
  struct Case {
    int deck, pos;
    const char* plugin;  // of layer 0 in the look
  };
  for (const Case& c : {Case{0, 0, "red"}, Case{0, 1, "green"}, Case{0, 2, "blue"}}) {
    SCOPED_TRACE(c.plugin);
    const ShowCard taken = showCard(document, c.deck, c.pos, nullptr);
    ASSERT_TRUE(taken.ok);
    EXPECT_TRUE(taken.card.extras.empty());
    EXPECT_EQ(taken.card.state, contentText(taken.look));
    const auto entries = layerEntries(taken.look);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(schema::pluginOf(*schema::childNamed(*entries[0].second, "content")), c.plugin);
  }
  EXPECT_EQ(showCard(document, 0, 1, nullptr).card.state, green);
  // A Grid deck gives the column: the live cell over the stored ones, on the deck's layers.
  const ShowCard column = showCard(document, 1, 1, nullptr);
  ASSERT_TRUE(column.ok);
  EXPECT_TRUE(column.look["column"].get<bool>());
  const auto rows = layerEntries(column.look);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(schema::pluginOf(*schema::childNamed(*rows[0].second, "content")), "live-0");
  EXPECT_EQ(schema::pluginOf(*schema::childNamed(*rows[1].second, "content")), "stored-1");
}

TEST_F(ShowFilesTest, RefusalsAreWorded) {
  struct Case {
    Json doc;
    int deck, pos;
    const char* reason;
  };
  const Case cases[] = {
      {Json::object(), 0, 0, "not a show file (no decks)"},
      {Json{{"root", Json{{"children", Json::array()}}}}, 0, 0, "not a show file (no decks)"},
      {document, 9, 0, "no deck 10"},
      {document, -1, 0, "no deck 0"},
      {document, 2, 0, "the show has no deck 3"},
      {document, 0, 4, "deck 1 has no card 5"},
      {document, 0, -1, "deck 1 has no card 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string error;
    EXPECT_FALSE(showCard(c.doc, c.deck, c.pos, &error).ok);
    EXPECT_EQ(error, c.reason);
  }
  std::vector<BrowseEntry> entries{BrowseEntry{}};
  std::string error;
  EXPECT_FALSE(readShowFile(Json("text"), entries, &error));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(error, "not a show file (no decks)");
}

TEST_F(ShowFilesTest, AnAdoptedShowDeclaresWhatItLists) {
  Json& list = *const_cast<Json*>(schema::childNamed(*schema::childNamed(*schema::childNamed(*showDecksNode(document), "0"), "cards"), "list"));
  list["children"].push_back(Json{{"name", "12"}});
  list["children"].push_back(Json{{"name", "1a"}});
  list["children"].push_back(Json{{"name", "1234567"}});
  Json& deck0 = *const_cast<Json*>(schema::childNamed(*showDecksNode(document), "0"));
  Json& previewLayers = *const_cast<Json*>(schema::childNamed(*schema::childNamed(deck0, "preview"), "layers"));
  previewLayers["children"] = Json::array({Json{{"name", "3"}}, Json{{"name", "20"}}});
  StateTree fresh;
  schema::declareCompositor(fresh);
  declareShowCards(document, fresh);
  declareShowPreviews(document, fresh);
  EXPECT_TRUE(fresh.findNode(paths::parse("compositor/decks/0/cards/list/12/auto")));
  EXPECT_FALSE(fresh.findNode(paths::parse("compositor/decks/0/cards/list/1a")));
  EXPECT_FALSE(fresh.findNode(paths::parse("compositor/decks/0/cards/list/1234567")));
  EXPECT_EQ(deckLayerIndexes(fresh, 0, 1), std::vector<int>{3});
  EXPECT_FALSE(fresh.findNode(paths::parse("compositor/decks/1/cards/list/0")));  // deck 1 has no layers here
}

}  // namespace
}  // namespace ovrak::cards
