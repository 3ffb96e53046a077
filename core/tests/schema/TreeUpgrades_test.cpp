#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/schema/TreeUpgrades.h"

namespace ovrak::schema {
namespace {

using nlohmann::json;

json propDoc(const char* name, double v) { return {{"name", name}, {"type", "int"}, {"fval", v}}; }
json node(const char* name, json props, json children = json::array()) {
  return {{"name", name}, {"props", std::move(props)}, {"children", std::move(children)}};
}
json doc(json children) { return {{"root", node("", json::array(), std::move(children))}}; }

// An old document: project size, decks following it or not, outputs, binds,
// library filter and tempo link.
json oldDocument(double projectW, double projectH) {
  json projectProps = json::array();
  if (projectW >= 0) projectProps.push_back(propDoc("width", projectW));
  if (projectH >= 0) projectProps.push_back(propDoc("height", projectH));
  json bound = propDoc("opacity", 1);
  bound["binds"] = {{"Value", "project/width"}, {"MIDI", "project/widthX"}, {"OSC", "Project/height"}};
  json bound2 = propDoc("speed", 1);
  bound2["binds"] = {{"Value", "project/height"}};
  json deck0 = node("0", json::array({propDoc("resMode", 0), propDoc("width", 640)}));
  json deck3 = node("3", json::array({propDoc("resMode", 1), propDoc("width", 800), propDoc("height", 600)}),
                    json::array({node("layers", json::array(), json::array({node("0", json::array({bound, bound2}))}))}));
  json outRes = propDoc("resMode", 2);
  outRes["options"] = json::array({"Project", "Custom", "Deck"});
  json outputs = node("outputs", json::array(),
                      json::array({node("0", json::array({outRes})), node("1", json::array({propDoc("resMode", 1)})),
                                   node("2", json::array())}));
  json outsideBind = propDoc("x", 0);
  outsideBind["binds"] = {{"Value", "project/width"}};
  return doc(json::array({node("project", projectProps), node("compositor", json::array(), json::array({node(
                                                                 "decks", json::array(), json::array({deck0, deck3}))})),
                          outputs, node("misc", json::array({outsideBind})),
                          node("ui", json::array(), json::array({node("library", json::array({propDoc("tech", 3), propDoc("type", 1)}))})),
                          node("tempo", json::array({propDoc("link", 1)}))}));
}

TEST(TreeUpgrades, DocumentsWithoutARootAreLeftAlone) {
  for (json d : {json::array(), json{{"root", 3}}, json::object(), json{{"x", 1}}}) {
    const json before = d;
    EXPECT_FALSE(takeProjectSize(d).found);
    EXPECT_FALSE(applyProjectSize(d, {1280, 720, true}));
    EXPECT_FALSE(upgradeLibraryFilter(d));
    EXPECT_FALSE(upgradeTempoSource(d));
    EXPECT_EQ(d, before);
  }
}

TEST(TreeUpgrades, ProjectSizeMovesOntoFollowersAndBindsFollowTheirDeck) {
  json d = oldDocument(1280, 720);
  const ProjectSize size = takeProjectSize(d);
  EXPECT_TRUE(size.found);
  EXPECT_EQ(size.width, 1280);
  json& root = *docRoot(d);
  EXPECT_EQ(propNamed(*childNamed(root, "project"), "width"), nullptr);
  EXPECT_TRUE(applyProjectSize(d, size));

  json& decks = *childNamed(*childNamed(root, "compositor"), "decks");
  json& deck0 = *childNamed(decks, "0");
  EXPECT_EQ(propNamed(deck0, "resMode"), nullptr);
  EXPECT_EQ(propInt(propNamed(deck0, "width"), 0), 1280);
  const json& h0 = *propNamed(deck0, "height");  // created: not bindable, 16..16384
  EXPECT_EQ(h0["fval"], 720.0);
  EXPECT_EQ(h0["min"], 16.0);
  EXPECT_EQ(h0["max"], 16384.0);
  EXPECT_EQ(h0["bindable"], false);
  json& deck3 = *childNamed(decks, "3");
  EXPECT_EQ(propInt(propNamed(deck3, "width"), 0), 800);
  EXPECT_EQ(propNamed(deck3, "resMode"), nullptr);
  json& layer = *childNamed(*childNamed(deck3, "layers"), "0");
  EXPECT_EQ((*propNamed(layer, "opacity"))["binds"]["Value"], "compositor/decks/3/width");
  EXPECT_EQ((*propNamed(layer, "opacity"))["binds"]["MIDI"], "project/widthX");
  EXPECT_EQ((*propNamed(layer, "opacity"))["binds"]["OSC"], "Project/height");
  EXPECT_EQ((*propNamed(layer, "speed"))["binds"]["Value"], "compositor/decks/3/height");
  EXPECT_EQ((*propNamed(*childNamed(root, "misc"), "x"))["binds"]["Value"], "project/width");

  json& outputs = *childNamed(root, "outputs");
  const json& res0 = *propNamed(*childNamed(outputs, "0"), "resMode");
  EXPECT_EQ(res0["fval"], 2);
  EXPECT_EQ(res0["options"], json::array({"Follow deck", "Custom"}));
  EXPECT_EQ(propInt(propNamed(*childNamed(outputs, "0"), "width"), 0), 1280);
  EXPECT_EQ(propNamed(*childNamed(outputs, "1"), "width"), nullptr);  // custom: keeps its own
  EXPECT_TRUE(childNamed(outputs, "2")->at("props").empty());

  EXPECT_TRUE(upgradeLibraryFilter(d));
  json& library = *childNamed(*childNamed(root, "ui"), "library");
  EXPECT_EQ(propInt(propNamed(library, "type"), -1), 0);
  EXPECT_EQ(propInt(propNamed(library, "category"), -1), 5);
  EXPECT_EQ((*propNamed(library, "category"))["max"], 23.0);
  EXPECT_EQ(propNamed(library, "tech"), nullptr);

  EXPECT_TRUE(upgradeTempoSource(d));
  json& tempo = *childNamed(root, "tempo");
  EXPECT_EQ(propNamed(tempo, "link"), nullptr);
  EXPECT_EQ((*propNamed(tempo, "source"))["fval"], 1.0);
  EXPECT_EQ((*propNamed(tempo, "source"))["options"], json::array({"Internal", "Link", "MIDI"}));

  // A second run finds nothing old.
  const json upgraded = d;
  const ProjectSize again = takeProjectSize(d);
  EXPECT_FALSE(again.found);
  EXPECT_FALSE(applyProjectSize(d, again));
  EXPECT_FALSE(upgradeLibraryFilter(d));
  EXPECT_FALSE(upgradeTempoSource(d));
  EXPECT_EQ(d, upgraded);
}

TEST(TreeUpgrades, PartialAndInvalidProjectSizes) {
  json d = oldDocument(2560, -1);
  ProjectSize s = takeProjectSize(d);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.width, 2560);
  EXPECT_EQ(s.height, 720);

  d = oldDocument(0, 1080);
  s = takeProjectSize(d);
  EXPECT_FALSE(s.found);
  EXPECT_TRUE(childNamed(*docRoot(d), "project")->at("props").empty());
  EXPECT_TRUE(applyProjectSize(d, s));
  json& decks = *childNamed(*childNamed(*docRoot(d), "compositor"), "decks");
  EXPECT_EQ(propInt(propNamed(*childNamed(decks, "0"), "width"), 0), 640);
  EXPECT_EQ(propNamed(*childNamed(decks, "0"), "resMode"), nullptr);
  const json& res0 = *propNamed(*childNamed(*childNamed(*docRoot(d), "outputs"), "0"), "resMode");
  EXPECT_EQ(res0["options"], json::array({"Project", "Custom", "Deck"}));
}

TEST(TreeUpgrades, LibraryFilterAndTempoCases) {
  struct Case {
    double tech, type;
    int wantType, wantCategory;
  };
  for (const Case& c : {Case{3, 1, 0, 5}, Case{0, 3, 0, 1}, Case{7, 2, 1, 0}, Case{1, 0, 0, 3}}) {
    json d = doc(json::array(
        {node("ui", json::array(), json::array({node("library", json::array({propDoc("tech", c.tech), propDoc("type", c.type)}))}))}));
    EXPECT_TRUE(upgradeLibraryFilter(d));
    json& lib = *childNamed(*childNamed(*docRoot(d), "ui"), "library");
    EXPECT_EQ(propInt(propNamed(lib, "type"), -1), c.wantType) << c.tech << " " << c.type;
    EXPECT_EQ(propInt(propNamed(lib, "category"), -1), c.wantCategory) << c.tech << " " << c.type;
  }
  json source2 = propDoc("source", 2);
  json d = doc(json::array({node("tempo", json::array({propDoc("link", 1), source2}))}));
  EXPECT_TRUE(upgradeTempoSource(d));
  EXPECT_EQ((*propNamed(*childNamed(*docRoot(d), "tempo"), "source"))["fval"], 2);
  d = doc(json::array({node("tempo", json::array({propDoc("link", 0)}))}));
  EXPECT_TRUE(upgradeTempoSource(d));
  EXPECT_TRUE(childNamed(*docRoot(d), "tempo")->at("props").empty());
}

TEST(TreeUpgrades, AccessHelpersSkipOtherShapes) {
  json n = {{"props", json::array({1, "x", propDoc("a", 2.5), propDoc("a", 9)})}, {"children", 5}};
  EXPECT_EQ(propInt(propNamed(n, "a"), 0), 3);
  EXPECT_EQ(propInt(propNamed(n, "a"), 0), 3);
  EXPECT_EQ(childNamed(n, "a"), nullptr);
  json b = {{"name", "b"}, {"fval", true}};
  EXPECT_EQ(propInt(&b, 7), 7);
  EXPECT_EQ(propFloat(nullptr, 1.5f), 1.5f);
  EXPECT_TRUE(removeProp(n, "a"));
  EXPECT_EQ(propInt(propNamed(n, "a"), 0), 9);
  json bad = {{"props", 3}};
  putIntProp(bad, "type", 1, 1);
  EXPECT_EQ(bad["props"].size(), 1u);
  EXPECT_EQ(bad["props"][0]["bindable"], true);
  putIntProp(bad, "type", 0, 5);
  EXPECT_EQ(bad["props"][0]["fval"], 0.0);
  EXPECT_EQ(bad["props"][0]["max"], 5.0);
  EXPECT_EQ(bad["props"][0]["min"], 0.0);
}

}  // namespace
}  // namespace ovrak::schema
