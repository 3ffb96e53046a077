// Looks: their canonical text, the lenient reader, capture of a deck bank and
// loading a look back into either bank.
#include <gtest/gtest.h>

#include <string>

#include "CardsTestTree.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/Extras.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::cards {
namespace {

Seg looksTestKey(const char* k) { return Seg(keys::intern(k)); }

// Deck 0 with 16 slots, each with its own content, a mask, a content effect
// rack, layer FX, and a master with its own rack; pick at 5.
void looksTestDress(StateTree& t) {
  schema::declareCompositor(t);
  schema::declareDeck(t, 0, 16);
  for (int l = 0; l < 16; ++l) {
    const std::string slot = "compositor/decks/0/layers/" + std::to_string(l);
    cardstest::setText(t, slot + "/content/plugin", "solid-" + std::to_string(l));
    cardstest::setValue(t, slot + "/opacity", 0.5f + 0.03f * float(l));
    cardstest::setText(t, slot + "/mask/plugin", l % 3 == 0 ? "mask-circle" : "");
    cardstest::setValue(t, slot + "/fx/0/effect", float(l % 11));
    cardstest::setValue(t, slot + "/fx/0/amount", 0.25f);
  }
  for (int target : {0, 3, 5, 768}) {
    t.ensureProp(schema::effectCountPath(target), PropType::Float);
    t.setFloat(schema::effectCountPath(target), 1.f);
    schema::declareEffectSlot(t, target * 8);
    t.ensureProp(schema::effectSlotKeyPath(target, 0, keys::plugin()), PropType::Text);
    t.setText(schema::effectSlotKeyPath(target, 0, keys::plugin()), "blur-" + std::to_string(target));
  }
  cardstest::setValue(t, "compositor/decks/0/master/hue", 0.3f);
  cardstest::setValue(t, "compositor/decks/0/pick", 5.f);
  cardstest::setValue(t, "compositor/decks/0/pickPos", 2.f);
}

TEST(ContentDocs, TheDefaultLookAndTheBlankTextAreOne) {
  EXPECT_EQ(contentText(defaultLook()), "{\"blank\":true}");
  EXPECT_EQ(parseContent("{\"blank\":true}"), defaultLook());
  EXPECT_EQ(layerEntries(defaultLook()).size(), 3u);
  EXPECT_FALSE(defaultLook().contains("modulators"));
  StateTree t;
  schema::declareDeck(t, 0, 3);
  EXPECT_EQ(contentText(captureContent(t, 0, 0)), "{\"blank\":true}");
  EXPECT_EQ(contentText(Json{{"grid", true}}), "{\"grid\":true}");
}

TEST(ContentDocs, StoredTextsReadLeniently) {
  struct Case {
    const char* text;
    const char* reads;  // "null", "default", "grid", "look"
  };
  const Case cases[] = {
      {"", "null"},
      {"not json", "null"},
      {"null", "null"},
      {"[1,2]", "null"},
      {"7", "null"},
      {"{\"blank\":true,\"x\":1}", "null"},
      {"{\"blank\":false}", "null"},
      {"{\"blank\":1}", "null"},
      {"{\"blank\":true,\"grid\":true}", "grid"},
      {"{\"grid\":true}", "grid"},
      {"{\"grid\":1}", "null"},
      {"{\"layers\":[]}", "null"},
      {"{\"layers\":{\"props\":[]}}", "null"},
      {"{\"layers\":{\"children\":[{\"name\":\"x\"}]}}", "null"},
      {"{\"layers\":{\"children\":[{\"name\":\"07\"}]}}", "look"},
      {"{\"blank\":true}", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Json doc = parseContent(c.text);
    const std::string reads = c.reads;
    if (reads == "null") {
      EXPECT_TRUE(doc.is_null());
    }
    if (reads == "default") {
      EXPECT_EQ(doc, defaultLook());
    }
    if (reads == "grid") {
      EXPECT_TRUE(schema::isGridContent(doc));
    }
    if (reads == "look") {
      EXPECT_FALSE(layerEntries(doc).empty());
    }
    EXPECT_EQ(isFilledCard(doc), reads != "null");
  }
}

TEST(ContentDocs, LayerEntriesTakeTheFirstOfEachSlotInArrayOrder) {
  const Json doc = Json::parse(R"({"layers":{"children":[{"name":"0"},{"name":"x"},{"name":"16"},
      {"name":"03","tag":1},{"name":"3"},7,{"name":""}]}})");
  const auto entries = layerEntries(doc);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, 0);
  EXPECT_EQ(entries[1].first, 3);
  EXPECT_EQ((*entries[1].second)["tag"], 1);
}

TEST(ContentDocs, OwnerTests) {
  EXPECT_TRUE(isContentOwner("content/"));
  EXPECT_TRUE(isContentOwner("content/params/x"));
  EXPECT_FALSE(isContentOwner("content"));
  EXPECT_FALSE(isContentOwner("Content/x"));
  EXPECT_TRUE(isNotContentOwner("opacity"));
}

TEST(ContentDocs, ALookNestedFarTooDeepReadsAsNothing) {
  std::string deep = "{\"layers\":{\"children\":[{\"name\":\"0\",\"x\":";
  for (int i = 0; i < 100000; ++i) deep += '[';
  for (int i = 0; i < 100000; ++i) deep += ']';
  deep += "}]}}";
  EXPECT_TRUE(parseContent(deep).is_null());
}

TEST(Looks, CaptureOfTheForms) {
  StateTree t;
  schema::declareCompositor(t);
  // No preview node: empty objects, not filled.
  const Json preview = captureContent(t, 0, 1);
  EXPECT_EQ(preview["layers"], Json::object());
  EXPECT_EQ(preview["master"], Json::object());
  EXPECT_FALSE(isFilledCard(preview));
  // A Grid deck with empty contents stores the bare grid content.
  t.setFloat(schema::deckKeyPath(0, looksTestKey("mode")), 2.f);
  EXPECT_EQ(contentText(deckContent(t, 0, 0)), "{\"grid\":true}");
  EXPECT_EQ(emptyContentText(t, 0), "{\"grid\":true}");
  cardstest::setText(t, "compositor/decks/0/layers/1/content/plugin", "solid-red");
  const Json grid = deckContent(t, 0, 0);
  EXPECT_TRUE(schema::isGridContent(grid));
  EXPECT_EQ(childNames(grid["layers"]), std::vector<std::string>{"1"});
}

// The look text written straight from the tree is the text of the captured document.
TEST(Looks, TheLookTextIsTheCapturedDocumentsText) {
  StateTree dressed;
  looksTestDress(dressed);
  schema::declarePick(dressed, 0, 4);
  cardstest::setText(dressed, "compositor/decks/0/layers/2/content/plugin", "caf\xc3\xa9 \"q\" \xff");
  StateTree plain;
  schema::declareDeck(plain, 0, 3);
  StateTree bare;
  const Json extras = {{"led", {{"led/look/x", {{"fval", 0.5}, {"type", "float"}}}}}};
  const struct {
    const StateTree* tree;
    int bank;
    Json extras;
  } cases[] = {{&dressed, 0, Json::object()}, {&dressed, 0, extras}, {&dressed, 1, Json::object()},
               {&plain, 0, Json::object()},   {&plain, 0, extras},   {&plain, 1, Json()},
               {&bare, 0, Json::object()}};
  for (const auto& c : cases) {
    const std::string expected = contentText(withExtras(deckContent(*c.tree, 0, c.bank), c.extras));
    EXPECT_EQ(deckLookText(*c.tree, 0, c.bank, c.extras), expected) << c.bank << " " << c.extras.dump();
  }
  EXPECT_EQ(deckLookText(plain, 0, 0, Json::object()), "{\"blank\":true}");
}

TEST(Looks, ALookRoundTripsThroughThePreviewBank) {
  StateTree t;
  looksTestDress(t);
  const std::string text = contentText(captureContent(t, 0, 0));
  ASSERT_NE(text, blankContentText());
  schema::declarePick(t, 0, 1);
  ASSERT_TRUE(loadContent(t, 0, parseContent(text), 1, -1));
  EXPECT_EQ(schema::layerCount(t, 0, 1), 16);
  EXPECT_EQ(contentText(captureContent(t, 0, 1)), text);
  // And back into bank 0 of another deck.
  schema::declareDeck(t, 2, 3);
  cardstest::setValue(t, "compositor/decks/2/live", 1.f);
  ASSERT_TRUE(loadContent(t, 2, parseContent(text), 0, -1));
  EXPECT_EQ(contentText(captureContent(t, 2, 0)), text);
}

TEST(Looks, LoadingReplacesTheBanksSlotsAndResetsAMissingMaster) {
  StateTree t;
  looksTestDress(t);
  Json look = captureContent(t, 0, 0);
  // Two entries, 5 then 2; no master.
  Json kept = Json::array();
  for (const auto& [index, element] : layerEntries(look))
    if (index == 5) kept.push_back(*element);
  for (const auto& [index, element] : layerEntries(look))
    if (index == 2) kept.push_back(*element);
  look["layers"]["children"] = kept;
  look.erase("master");
  ASSERT_TRUE(loadContent(t, 0, look, 0, -1));
  EXPECT_EQ(deckLayerIndexes(t, 0, 0), (std::vector<int>{2, 5}));
  EXPECT_EQ(readText(t, paths::parse("compositor/decks/0/layers/5/content/plugin")), "solid-5");
  EXPECT_FLOAT_EQ(readFloat(t, paths::parse("compositor/decks/0/master/hue"), -1.f), 0.f);
  EXPECT_TRUE(t.findNode(paths::parse("compositor/decks/0/master/fx/0")));  // declared again
  // Refusals change nothing.
  const Json before = treejson::toJson(t);
  EXPECT_FALSE(loadContent(t, 0, look, 2, -1));
  EXPECT_FALSE(loadContent(t, 0, Json::object(), 0, -1));
  EXPECT_FALSE(loadContent(t, 3, look, 0, -1));  // deck 3 is not live
  EXPECT_FALSE(loadContent(t, 0, look, 1, -1));  // no preview side
  EXPECT_EQ(treejson::toJson(t), before);
}

TEST(Looks, AGridContentOnALayersDeckIsLaidOverAFreshDeck) {
  StateTree t;
  looksTestDress(t);
  Json grid = Json{{"grid", true}};
  grid["layers"]["children"] = Json::array(
      {Json{{"name", "9"}, {"children", Json::array({Json{{"name", "content"}, {"props", Json::array({Json{{"name", "plugin"}, {"type", "text"}, {"sval", "solid-9"}}})}}})}}});
  ASSERT_TRUE(loadContent(t, 0, grid, 0, -1));
  EXPECT_EQ(schema::layerCount(t, 0, 0), 10);
  EXPECT_EQ(readText(t, paths::parse("compositor/decks/0/layers/9/content/plugin")), "solid-9");
  EXPECT_EQ(readText(t, paths::parse("compositor/decks/0/layers/3/content/plugin")), "");
  grid["layers"]["children"][0]["name"] = "1";
  ASSERT_TRUE(loadContent(t, 0, grid, 0, -1));
  EXPECT_EQ(schema::layerCount(t, 0, 0), 3);
}

TEST(Looks, AGridDeckTakesOnlyTheCellsContentsAndNamesTheColumn) {
  StateTree t;
  looksTestDress(t);
  t.setFloat(schema::deckKeyPath(0, looksTestKey("mode")), 2.f);
  schema::declarePick(t, 0, 1);
  Json grid = Json{{"grid", true}};
  grid["layers"]["children"] = Json::array(
      {Json{{"name", "4"}, {"children", Json::array({Json{{"name", "content"}, {"props", Json::array({Json{{"name", "plugin"}, {"type", "text"}, {"sval", "cell-4"}}})}}})}}});
  ASSERT_TRUE(loadContent(t, 0, grid, 1, 7));
  EXPECT_EQ(schema::layerCount(t, 0, 1), 16);
  EXPECT_EQ(readText(t, paths::parse("compositor/decks/0/preview/layers/4/content/plugin")), "cell-4");
  EXPECT_EQ(readText(t, paths::parse("compositor/decks/0/preview/layers/5/content/plugin")), "");
  EXPECT_FLOAT_EQ(readFloat(t, paths::parse("compositor/decks/0/preview/layers/6/opacity"), -1.f), 0.5f + 0.18f);
  EXPECT_FLOAT_EQ(readFloat(t, schema::slotColumnPath(128 + 3), -2.f), 7.f);
  // The column look drops the layers' column keys and says what it is.
  const Json column = columnLook(t, 0, grid);
  EXPECT_TRUE(column["column"].get<bool>());
  for (const auto& [index, element] : layerEntries(column)) EXPECT_EQ(schema::propNamed(*element, "column"), nullptr);
  // contentForDeck of another mode removes it again.
  t.setFloat(schema::deckKeyPath(0, looksTestKey("mode")), 0.f);
  EXPECT_FALSE(contentForDeck(t, 0, column).contains("column"));
  EXPECT_EQ(contentForDeck(t, 0, Json()), defaultLook());
}

TEST(Looks, LayerContentOfOneSlot) {
  StateTree t;
  looksTestDress(t);
  const LayerContent c = layerContentDoc(t, 0, 4, 0);
  EXPECT_EQ(c.content["name"], "content");
  EXPECT_EQ(c.modulators, Json::object());
  EXPECT_TRUE(layerContentDoc(t, 0, 4, 1).content.is_null());
  EXPECT_TRUE(setLayerContent(t, 0, 4, Json("text"), 0));
  EXPECT_EQ(readText(t, paths::parse("compositor/decks/0/layers/4/content/plugin")), "");
  EXPECT_TRUE(setLayerContent(t, 0, 4, c.content, 0));
  EXPECT_EQ(readText(t, paths::parse("compositor/decks/0/layers/4/content/plugin")), "solid-4");
  EXPECT_FALSE(setLayerContent(t, 8, 0, c.content, 0));
  EXPECT_FALSE(setLayerContent(t, 0, 16, c.content, 0));
  EXPECT_FALSE(setLayerContent(t, 0, 0, c.content, 2));
}

TEST(Looks, PickTakesValueAndBindsButNotProtocolBinds) {
  StateTree t;
  looksTestDress(t);
  const Path& pick = pickPath(0, 0);
  Json doc = treejson::writeProp(*t.findProp(pick));
  doc.erase("binds");
  doc["fval"] = 9;
  applyPickProp(t, pick, doc);
  EXPECT_EQ(readFloat(t, pick, -1.f), 9.f);
}

}  // namespace
}  // namespace ovrak::cards
