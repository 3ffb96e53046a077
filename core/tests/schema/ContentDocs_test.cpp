#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridFixture.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/ContentDocs.h"

namespace ovrak::schema {
namespace {

using namespace gridfix;

Json slot(const std::string& plugin, float extra = 0.f) {
  return Json{{"name", "content"},
              {"props", {{{"name", "plugin"}, {"sval", plugin}}, {{"name", "mix"}, {"fval", extra}}}}};
}
Json layer(const std::string& name, const Json& content) {
  return Json{{"name", name}, {"children", Json::array({content})}};
}
std::vector<std::string> names(const Json& doc) {
  std::vector<std::string> out;
  for (const Json& c : doc["layers"]["children"]) out.push_back(c.is_object() ? nameOf(c) : "?");
  return out;
}

TEST(CellContent, FixedDocumentsAndRecognisers) {
  EXPECT_EQ(blankContent()["name"], "content");
  EXPECT_EQ(pluginOf(blankContent()), "");
  EXPECT_FALSE(contentIsFilled(blankContent()));
  EXPECT_EQ(gridContentText(), gridContent().dump());
  EXPECT_TRUE(isGridContent(Json{{"grid", true}, {"layers", Json::object()}}));
  EXPECT_FALSE(isGridContent(Json{{"grid", 1}}));
  EXPECT_FALSE(isGridContent(Json{{"grid", false}}));
  EXPECT_FALSE(isGridContent(Json::array()));
  EXPECT_TRUE(isBlankCardContent(Json{{"blank", true}}));
  EXPECT_FALSE(isBlankCardContent(Json{{"blank", true}, {"x", 1}}));
  const Json odd = Json{{"layers", {1}}};
  EXPECT_EQ(layersNode(odd), Json::object());
  const Json bare = Json{{"children", Json::array()}};
  EXPECT_EQ(&layersNode(bare), &bare);
  EXPECT_EQ(layersNode(Json("text")), Json::object());
}

TEST(CellContent, LayerIndexesAndLookups) {
  for (const auto& [name, index] : std::vector<std::pair<std::string, int>>{
           {"7", 7}, {"07", 7}, {"15", 15}, {"16", -1}, {"", -1}, {"1a", -1}, {"007", -1}, {"-1", -1}})
    EXPECT_EQ(layerIndexOf(name), index) << name;
  const Json node = {{"props",
                      {{{"name", "plugin"}, {"sval", "first"}}, {{"name", "plugin"}, {"sval", "second"}}, 5}},
                     {"children", {3, {{"name", 4}}, {{"name", "a"}}}}};
  EXPECT_EQ(pluginOf(node), "first");
  EXPECT_EQ(pluginOf(Json{{"props", {{{"name", "plugin"}, {"sval", 3}}}}}), "");
  EXPECT_EQ(childNamed(node, "a"), &node["children"][2]);
  EXPECT_EQ(childNamed(node, ""), &node["children"][1]);  // a non-text name reads as empty
  EXPECT_EQ(childNamed(node, "b"), nullptr);
}

TEST(CellContent, LayerContentOf) {
  const Json doc = {{"layers", {{"children", {layer("2", slot("A")), layer("3", slot(""))}}}},
                    {"modulators", {{"layers", {{"2", Json::object()}, {"3", {{"lfo", 1}}}}}}}};
  for (int n : {16, -1, 3, 5}) {
    const LayerDocs d = layerContentOf(doc, n);
    EXPECT_TRUE(d.doc.is_null() && d.modulators.is_null()) << n;
  }
  LayerDocs d = layerContentOf(doc, 2);
  EXPECT_EQ(pluginOf(d.doc), "A");
  EXPECT_TRUE(d.modulators.is_null());  // {} is empty
  for (const Json& m : {Json(0), Json(""), Json::array({1})}) {
    Json withMods = doc;
    withMods["modulators"]["layers"]["2"] = m;
    EXPECT_EQ(layerContentOf(withMods, 2).modulators, m);
  }
  Json empty = doc;
  empty["modulators"]["layers"]["2"] = Json::array();
  EXPECT_TRUE(layerContentOf(empty, 2).modulators.is_null());
}

TEST(CellContent, CopyCellContentKeepsFilledSlotsOnly) {
  const Json doc = {{"layers", {{"children", {layer("3", slot("A")), layer("03", slot("B")), layer("5", slot(""))}}}},
                    {"modulators", {{"layers", {{"3", 1}}}}},
                    {"master", Json::object()}};
  const Json c = copyCellContent(doc);
  ASSERT_EQ(c["children"].size(), 1u);
  EXPECT_EQ(c["children"][0]["name"], "3");
  EXPECT_EQ(pluginOf(c["children"][0]["children"][0]), "A");
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(copyCellContent(Json{{"layers", {{"children", {layer("1", slot(""))}}}}}), Json::object());
  EXPECT_EQ(copyCellContent(Json{{"blank", true}}), Json::object());
}

TEST(CellContent, GridFormAndDeckDocument) {
  const Json doc = {{"layers", {{"children", {layer("1", slot("A"))}}}},
                    {"modulators", {{"layers", {{"1", {{"lfo", 2}}}}}}},
                    {"extras", {{"k", 1}}}};
  const Json g = gridFormOf(doc);
  EXPECT_TRUE(isGridContent(g));
  EXPECT_EQ(g["modulators"]["layers"]["1"]["lfo"], 2);
  EXPECT_EQ(g["extras"]["k"], 1);
  EXPECT_EQ(names(g), (std::vector<std::string>{"1"}));
  EXPECT_EQ(gridFormOf(g), g);
  EXPECT_EQ(gridFormOf(Json{{"master", 1}}), gridContent());

  const Json tmpl = {{"children", {{{"name", "0"}, {"children", {{{"name", "content"}, {"x", 1}}, {{"name", "mask"}}}}},
                                    {{"name", "1"}},
                                    {{"name", "2"}, {"children", 7}},
                                    {{"name", "x"}}}}};
  const Json content = {{"layers", {{"children", {layer("1", slot("A")), layer("9", slot("Z"))}}}}};
  const Json deck = deckDocFromContent(content, tmpl, Json(3));
  EXPECT_EQ(deck["master"], Json::object());
  const Json& ch = deck["layers"]["children"];
  ASSERT_EQ(ch.size(), 4u);
  EXPECT_EQ(ch[0]["children"][0], blankContent());  // emptied in place
  EXPECT_EQ(ch[0]["children"][1]["name"], "mask");
  EXPECT_EQ(pluginOf(ch[1]["children"][0]), "A");
  EXPECT_EQ(ch[2]["children"], Json::array({blankContent()}));
  EXPECT_FALSE(ch[3].contains("children"));
}

TEST(CellContent, CommonLayerColumn) {
  StateTree t;
  liveDeck(t, 1, {0});
  setNum(t, "compositor/decks/1/layers/0/column", 3.4f);
  EXPECT_EQ(commonLayerColumn(t, 1), 3);
  addNode(t, "compositor/decks/1/layers/1");
  EXPECT_EQ(commonLayerColumn(t, 1), -1);  // one layer lacks "column"
  setNum(t, "compositor/decks/1/layers/1/column", 4.f);
  EXPECT_EQ(commonLayerColumn(t, 1), -1);
  setNum(t, "compositor/decks/1/layers/1/column", 3.f);
  EXPECT_EQ(commonLayerColumn(t, 1), 3);
  setNum(t, "compositor/decks/1/layers/0/column", -1.f);
  setNum(t, "compositor/decks/1/layers/1/column", -1.f);
  EXPECT_EQ(commonLayerColumn(t, 1), -1);
  EXPECT_EQ(commonLayerColumn(t, 8), -1);
  EXPECT_EQ(commonLayerColumn(t, 2), -1);
}

TEST(ContentCompare, NormalFormIgnoresBookkeepingAndOrder) {
  const Json base = {{"name", "content"},
                     {"props", {{{"name", "plugin"}, {"sval", "P"}}, {{"name", "speed"}, {"fval", 1}}}},
                     {"children",
                      {{{"name", "effects"},
                        {"children",
                         {{{"name", "slots"},
                           {"children",
                            {{{"name", "0"},
                              {"props", {{{"name", "pluginId"}, {"sval", "x"}}}},
                              {"children", {{{"name", "params"}, {"props", {{{"name", "pluginId"}, {"sval", "x"}}}}}}}}}}}}}}}}};
  for (const char* k : {"pluginId", "generation", "shared", "transition", "fadeSec"}) {
    Json b = base;
    b["props"].push_back({{"name", k}, {"fval", 5}});
    EXPECT_TRUE(sameContent(base, b)) << k;
  }
  Json slotDiff = base;
  slotDiff["children"][0]["children"][0]["children"][0]["props"][0]["sval"] = "y";
  EXPECT_TRUE(sameContent(base, slotDiff));  // pluginId of an effect slot
  Json below = base;
  below["children"][0]["children"][0]["children"][0]["children"][0]["props"][0]["sval"] = "y";
  EXPECT_FALSE(sameContent(base, below));
  Json transitionInSlot = base;
  transitionInSlot["children"][0]["children"][0]["children"][0]["props"].push_back({{"name", "transition"}, {"fval", 1}});
  EXPECT_FALSE(sameContent(base, transitionInSlot));

  Json reordered = base;
  std::swap(reordered["props"][0], reordered["props"][1]);
  reordered["props"][0]["fval"] = 1.0;
  reordered["children"].push_back({{"name", "empty"}});  // empty normal form = missing child
  EXPECT_TRUE(sameContent(base, reordered));
  Json close = base, close2 = base;
  close["props"][1]["fval"] = 0.1;
  close2["props"][1]["fval"] = static_cast<double>(0.1f);
  EXPECT_TRUE(sameContent(close, close2));
  close2["props"][1]["fval"] = 0.1001;
  EXPECT_FALSE(sameContent(close, close2));
}

TEST(ContentCompare, FilledContents) {
  const auto deck = [](double v) { return Json{{"props", {{{"name", "deck"}, {"fval", v}}}}}; };
  EXPECT_TRUE(contentIsFilled(deck(-0.4)));
  EXPECT_FALSE(contentIsFilled(deck(-0.5)));
  EXPECT_TRUE(contentIsFilled(deck(2)));
  EXPECT_FALSE(contentIsFilled(Json{{"props", {{{"name", "plugin"}, {"sval", ""}}}}}));
  EXPECT_FALSE(sameContent(slot(""), slot("")));
  EXPECT_FALSE(contentIsFilled(Json("x")));
}

TEST(ContentCompare, LayersMatchingLive) {
  StateTree t;
  liveDeck(t, 1, {7, 2});
  setStr(t, "compositor/decks/1/layers/7/content/plugin", "A");
  setStr(t, "compositor/decks/1/layers/7/mask/plugin", "M");
  setStr(t, "compositor/decks/1/layers/2/content/plugin", "B");
  const Json content7 = {{"name", "content"}, {"props", {{{"name", "plugin"}, {"sval", "A"}, {"type", "text"}}}}};
  Json doc = {{"layers",
               {{"children",
                 {{{"name", "007"},
                   {"children", {content7, {{"name", "mask"}, {"props", {{{"name", "plugin"}, {"sval", "M"}}}}}}}},
                  {{"name", "2"}, {"children", {slot("other")}}},
                  {{"name", "16"}, {"children", {content7}}}}}}}};
  const auto live = treejson::nodeJsonAt(t, paths::parse("compositor/decks/1/layers/7/content"));
  // The live document is what nodeJsonAt writes; compare through the same form.
  doc["layers"]["children"][0]["children"][0] = live;
  doc["layers"]["children"][0]["children"][0]["name"] = "content";
  Json mask = treejson::nodeJsonAt(t, paths::parse("compositor/decks/1/layers/7/mask"));
  mask["name"] = "mask";
  doc["layers"]["children"][0]["children"][1] = mask;
  const auto flags = layersMatchingLive(doc, t, 1);
  EXPECT_EQ(flags[7], 0x101);
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(layersMatchingLive(doc, t, 9)[7], 0);
  EXPECT_EQ(layersMatchingLive(Json{{"layers", 1}}, t, 1)[7], 0);
}

TEST(LayerDocs, NormalFormOrdersAndDropsEmptyPieces) {
  Json doc = {{"layers", {{"children", {{{"name", "3"}}, {{"name", "16"}}, {{"name", "1"}}, {{"name", ""}}, {{"name", "x1"}}, 5}}}},
              {"modulators", {{"layers", Json::object()}}}};
  normaliseDeckDoc(doc);
  EXPECT_EQ(names(doc), (std::vector<std::string>{"16", "", "x1", "?", "1", "3"}));
  EXPECT_FALSE(doc["modulators"].contains("layers"));
  Json card = {{"layers", {{"children", {{{"name", "0"}}}}}}};
  takeLayerDoc(card, 0);
  EXPECT_EQ(card, (Json{{"layers", Json::object()}}));  // not a grid document: empty layers stay
  Json grid = {{"grid", true}, {"layers", {{"children", {{{"name", "0"}}}}}}, {"modulators", {{"layers", {{"0", 1}}}}}};
  const LayerDocs taken = takeLayerDoc(grid, 0);
  EXPECT_EQ(grid, gridContent());
  EXPECT_EQ(taken.modulators, 1);
  Json settingsKept = {{"grid", true}, {"layers", {{"children", {{{"name", "0"}}}}}},
                       {"modulators", {{"layers", {{"1", 2}}}}}};
  takeLayerDoc(settingsKept, 0);
  EXPECT_FALSE(settingsKept.contains("layers"));
  EXPECT_EQ(settingsKept["modulators"]["layers"], (Json{{"0", 2}}));
}

TEST(LayerDocs, TakeMoveAndSetLayers) {
  Json doc = {{"layers", {{"children", {{{"name", "3"}, {"a", 1}}, {{"name", "03"}, {"a", 2}}, {{"name", "5"}}}}}},
              {"modulators", {{"layers", {{"4", "m4"}, {"5", "m5"}}}}}};
  const auto byIndex = childrenByIndex(doc["layers"]);
  EXPECT_EQ((*byIndex.at(3))["a"], 1);
  LayerDocs t = takeLayerDoc(doc, 3);
  EXPECT_EQ(t.doc["a"], 1);
  EXPECT_TRUE(t.modulators.is_null());
  EXPECT_EQ(names(doc), (std::vector<std::string>{"3", "4"}));  // "03" is rewritten as 3
  EXPECT_EQ(doc["modulators"]["layers"], (Json{{"3", "m4"}, {"4", "m5"}}));
  t = takeLayerDoc(doc, 3);
  EXPECT_EQ(t.doc["a"], 2);
  EXPECT_EQ(t.modulators, "m4");
  EXPECT_TRUE(takeLayerDoc(doc, 16).doc.is_null());
  Json settingsOnly = {{"layers", {{"children", {{{"name", "5"}}}}}}, {"modulators", {{"layers", {{"2", "s"}}}}}};
  t = takeLayerDoc(settingsOnly, 2);
  EXPECT_TRUE(t.doc.is_null());
  EXPECT_EQ(t.modulators, "s");
  EXPECT_EQ(names(settingsOnly), (std::vector<std::string>{"4"}));
  EXPECT_FALSE(settingsOnly["modulators"].contains("layers"));

  Json moved = {{"layers", {{"children", {{{"name", "0"}}}}}}, {"z", 1}};
  const Json before = moved;
  moveLayerInDoc(moved, 2, 2);
  moveLayerInDoc(moved, -1, 2);
  moveLayerInDoc(moved, 0, 16);
  EXPECT_EQ(moved, before);
  moveLayerInDoc(moved, 0, 4);
  EXPECT_EQ(names(moved), (std::vector<std::string>{"4"}));

  Json g = {{"layers", {{"children", {layer("0", slot("A")), layer("1", slot("B")), layer("2", slot("C"))}}}}};
  setLayerContent(g, 1, slot(""), Json::object());
  EXPECT_TRUE(isGridContent(g));
  EXPECT_EQ(names(g), (std::vector<std::string>{"0", "2"}));
  setLayerContent(g, 1, slot("D"), Json{{"lfo", 1}});
  EXPECT_EQ(names(g), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(pluginOf(g["layers"]["children"][1]["children"][0]), "D");
  EXPECT_EQ(g["modulators"]["layers"]["1"]["lfo"], 1);
  const Json unchanged = g;
  setLayerContent(g, 16, slot("E"), Json());
  EXPECT_EQ(g, unchanged);
}

TEST(LayerDocs, ColumnDocumentsAndUndoForm) {
  const Json base = {{"layers", {{"children", {layer("4", slot("keep"))}}}}};
  const std::vector<GridCellContent> first{{2, 7, slot("F"), Json()}, {3, 8, slot("other"), Json()}};
  const std::vector<GridCellContent> second{{2, 7, slot("S"), Json()}, {16, 7, slot("bad"), Json()}};
  const Json col = columnDocFromCells(base, 7, first, second);
  EXPECT_EQ(names(col), (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(pluginOf(col["layers"]["children"][0]["children"][0]), "F");
  EXPECT_EQ(columnDocFromCells(base, -1, first, second), gridFormOf(base));

  EXPECT_EQ(layerDocsToJson({}), Json::object());
  const LayerDocs d = layerDocsFromJson(Json{{"layer", 1}, {"modulators", 2}});
  EXPECT_EQ(layerDocsToJson(d), (Json{{"layer", 1}, {"modulators", 2}}));
  EXPECT_TRUE(layerDocsFromJson(Json(5)).doc.is_null());
}

TEST(LayerRenumber, DocumentRules) {
  Json doc = {{"layers", {{"children", {{{"name", "0"}}, {{"name", "3"}}, {{"name", "15"}}, {{"name", "x"}}}}}},
              {"modulators", {{"layers", {{"07", "a"}, {"15", "b"}, {"k", "c"}}}}}};
  openLayerGapInDoc(doc, 3);
  EXPECT_EQ(names(doc), (std::vector<std::string>{"0", "4", "x"}));
  EXPECT_EQ(doc["modulators"]["layers"], (Json{{"8", "a"}, {"k", "c"}}));
  Json close = {{"layers", {{"children", {{{"name", "2"}}, {{"name", "3"}}, {{"name", "5"}}}}}}};
  closeLayerGapInDoc(close, 3);
  EXPECT_EQ(names(close), (std::vector<std::string>{"2", "3", "4"}));
  Json up = {{"layers", {{"children", {{{"name", "2"}}, {{"name", "3"}}, {{"name", "5"}}, {{"name", "6"}}}}}}};
  applyLayerMoveToDoc(up, 2, 5);
  EXPECT_EQ(names(up), (std::vector<std::string>{"5", "2", "4", "6"}));
  Json down = {{"layers", {{"children", {{{"name", "2"}}, {{"name", "4"}}, {{"name", "5"}}}}}}};
  applyLayerMoveToDoc(down, 5, 2);
  EXPECT_EQ(names(down), (std::vector<std::string>{"3", "5", "2"}));
  Json bad = Json{{"layers", 3}, {"modulators", {{"layers", {{"2", 1}}}}}};
  openLayerGapInDoc(bad, 0);
  EXPECT_EQ(bad["modulators"]["layers"], (Json{{"3", 1}}));
}

TEST(LayerRenumber, InsertLayerDoc) {
  Json doc = {{"layers", {{"children", {{{"name", "0"}}}}}}};
  const Json before = doc;
  insertLayerDoc(doc, 16, {Json::object(), 1});
  insertLayerDoc(doc, -1, {Json::object(), 1});
  EXPECT_EQ(doc, before);
  insertLayerDoc(doc, 0, {Json(), Json{{"lfo", 1}}});
  EXPECT_EQ(names(doc), (std::vector<std::string>{"1"}));
  EXPECT_EQ(doc["modulators"]["layers"]["0"]["lfo"], 1);
  Json odd = {{"layers", 5}, {"modulators", "x"}};
  insertLayerDoc(odd, 2, {Json{{"name", "q"}}, 3});
  EXPECT_EQ(names(odd), (std::vector<std::string>{"2"}));
  EXPECT_EQ(odd["modulators"]["layers"]["2"], 3);
}

TEST(CardStates, WalksReadFirstAndWriteOnlyChanges) {
  StateTree t;
  setStr(t, addCard(t, 1, 0, 5.f) + "/cellStamps", "3:2,15:1");
  addCard(t, 1, 1, 6.f);  // no cellStamps, no state
  const std::string c2 = addCard(t, 1, 2, 7.f);
  setStr(t, c2 + "/cellStamps", "1:1");
  setStr(t, c2 + "/state", R"({"layers":{"children":[{"name":"3"}]}})");
  setStr(t, addCard(t, 1, 3, 8.f) + "/state", "[]");
  setStr(t, addCard(t, 1, 4, 9.f) + "/state", "{not json");
  setStr(t, addCard(t, 1, 5, 10.f) + "/state", R"({"name":"é"})");

  std::vector<int> seen;
  const int changed = cellStamps(t, 1, [&](std::string& text, int id) {
    seen.push_back(id);
    if (id == 5) text = "4:2";
  });
  EXPECT_EQ(seen, (std::vector<int>{5, 7}));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(readText(t, paths::parse(gridfix::deckPath(1) + "/cards/list/0/cellStamps")), "4:2");

  seen.clear();
  const std::uint64_t counter = t.version;
  EXPECT_EQ(cellStates(t, 1, [&](Json& doc, int id) {
              seen.push_back(id);
              if (id == 7) openLayerGapInDoc(doc, 0);
            }),
            1);
  EXPECT_EQ(seen, (std::vector<int>{7, 10}));
  EXPECT_GT(t.version, counter);
  EXPECT_EQ(readText(t, paths::parse(c2 + "/state")), R"({"layers":{"children":[{"name":"4"}]}})");
  const auto states = cardStates(t, 1);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].second["name"], "é");
  EXPECT_EQ(cellStates(t, 9, nullptr), 0);
  EXPECT_TRUE(cardStates(t, 2).empty());
  EXPECT_TRUE(parseCardState("3").is_null());
  EXPECT_TRUE(parseCardState("").is_null());
}

}  // namespace
}  // namespace ovrak::schema
