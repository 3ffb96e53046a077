// Resolution wiring of component parameters to their deck's size, and the
// router feed into "Host Slices" parameters.
#include "ovrak/services/ResWire.h"

#include <gtest/gtest.h>

#include <string>

#include "ovrak/Binds.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/services/FeedWatch.h"

namespace ovrak {
namespace {

Path resWireParam(int g, const std::string& name) {
  Path p = schema::generatorSlotPath(g);
  p.push_back(keys::params());
  p.push_back(Seg(keys::intern(name)));
  return p;
}

struct ResWireFixture : ::testing::Test {
  StateTree tree;
  void SetUp() override {
    schema::declareCompositor(tree);
    tree.ensureProp(paths::parse("settings/resWireEnabled"), PropType::Bool);
    tree.setFloat(paths::parse("settings/resWireEnabled"), 1.f);
    tree.ensureProp(paths::parse("settings/resWireNames"), PropType::Text);
    tree.setText(paths::parse("settings/resWireNames"), schema::kResWireNames);
    schema::declareDeck(tree, 0, 2);
  }
  // A component in slot g with hand-made parameters "Name:type" (i int, f float, t text).
  void component(int g, std::initializer_list<const char*> params, const char* plugin = "comps/grid.tox") {
    Path plug = schema::generatorSlotPath(g);
    plug.push_back(keys::plugin());
    tree.setText(plug, plugin);
    for (const char* spec : params) {
      const std::string s(spec);
      const std::string name = s.substr(0, s.size() - 2);
      const char t = s.back();
      tree.ensureProp(resWireParam(g, name), t == 'i' ? PropType::Int : t == 'f' ? PropType::Float : PropType::Text);
    }
  }
  std::string wired(int g) {
    std::string out;
    const int d = (g % 256) / 32;
    const PathId w = PathId::of(schema::deckKeyPath(d, keys::width()));
    const PathId h = PathId::of(schema::deckKeyPath(d, keys::height()));
    const StateNode* params = tree.findNode(PathView(resWireParam(g, "x")).first(resWireParam(g, "x").size() - 1));
    if (!params) return out;
    for (const auto& [key, p] : params->props)
      for (BindClass c : {BindClass::Hard, BindClass::Value}) {
        const PathId src = p.binds[static_cast<std::size_t>(c)];
        if (src == w) out += keys::nameOf(key) + "=W ";
        if (src == h) out += keys::nameOf(key) + "=H ";
      }
    return out;
  }
  void names(const char* text) { tree.setText(paths::parse("settings/resWireNames"), text); }
};

TEST_F(ResWireFixture, MatchingRuleByNameList) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> params;
    const char* list;  // null: the delivered list
    const char* wired;
  } cases[] = {
      {"a two-value pair", {"Resolution.1:i", "Resolution.2:i"}, nullptr, "Resolution.1=W Resolution.2=H "},
      {"three values are no pair, a Width still is", {"Resolution.1:i", "Resolution.2:i", "Resolution.3:i", "Width:f"},
       nullptr, "Width=W "},
      {"text candidates are never bound", {"Resolution.1:t", "Resolution.2:t"}, nullptr, ""},
      {"separate x and y", {"Resx:i", "Resy:i"}, nullptr, "Resx=W Resy=H "},
      {"a user list", {"ResX:f", "Height:i"}, "res_x\nheight\n", "ResX=W Height=H "},
      {"an earlier width blocks later pairs", {"Width:i", "Size.1:i", "Size.2:i", "h:i"}, "width\nsize\nh\n",
       "Width=W h=H "},
      {"names trimmed, blanks dropped", {"Res X:i"}, "  \n  res x  \n", "Res X=W "},
  };
  for (const Case& c : cases) {
    StateTree fresh;
    tree = fresh;
    SetUp();
    if (c.list) names(c.list);
    component(0, c.params);
    deck::wireSlot(tree, 0);
    EXPECT_EQ(wired(0), c.wired) << c.name;
  }
}

TEST_F(ResWireFixture, OnlyComponentsAndBothBanks) {
  schema::declareLayer(tree, 0, 1, 1);
  component(0, {"Width:i"}, "noise.fs");
  component(256 + 2, {"Width:i", "Height:i"});  // preview bank, layer 1
  deck::wireAll(tree);
  EXPECT_EQ(wired(0), "");
  EXPECT_EQ(wired(258), "Width=W Height=H ");
}

TEST_F(ResWireFixture, TheSettingsWatcherWiresAndUnwires) {
  deck::ResWireSnapshot snap;
  deck::snapshotResWire(tree, snap);
  component(0, {"Width:i", "Height:i", "Gain:f"});
  // Made by hand: a Value bind to the deck height goes too when switched off.
  tree.bindAs(resWireParam(0, "Gain"), PathId::of(schema::deckKeyPath(0, keys::height())), BindClass::Value);
  const PathId lfo = PathId::fromText("lfo/out");
  tree.bindAs(resWireParam(0, "Width"), lfo, BindClass::Rhythm);

  tree.ensureProp(paths::parse("settings/theme"), PropType::Text);
  tree.setText(paths::parse("settings/theme"), "dark");  // unrelated: nothing wired
  deck::watchResWireSettings(tree, snap);
  EXPECT_EQ(wired(0), "Gain=H ");

  tree.setFloat(paths::parse("settings/resWireEnabled"), 0.f);
  deck::watchResWireSettings(tree, snap);
  deck::wireSlot(tree, 0);  // switched off: no wiring
  EXPECT_EQ(wired(0), "");
  EXPECT_EQ(tree.findProp(resWireParam(0, "Width"))->binds[static_cast<std::size_t>(BindClass::Rhythm)], lfo);

  tree.setFloat(paths::parse("settings/resWireEnabled"), 1.f);
  deck::watchResWireSettings(tree, snap);
  EXPECT_EQ(wired(0), "Width=W Height=H ");
}

TEST_F(ResWireFixture, TheFeedReachesHostSlicesOnceAndOnlyInLiveDecks) {
  tree.ensureProp(paths::parse("compositor/decks/3/live"), PropType::Bool);
  tree.setFloat(paths::parse("compositor/decks/3/live"), 1.f);
  schema::declareDeck(tree, 3, 1);
  component(0, {"Host Slices:t"});
  component(256 + 1, {"Host Slices:t"});  // preview mask
  component(3 * 32, {"Host Slices:t"});
  tree.setFloat(paths::parse("compositor/decks/3/live"), 0.f);  // not live: left alone

  FeedWatch watch{&deck::feedHostSlices, {}, ~std::uint64_t(0)};
  EXPECT_EQ(watch.run(tree), 0);  // no mapping/feed: nothing
  const Path feed = paths::parse("mapping/feed");
  tree.ensureProp(feed, PropType::Text);
  tree.setText(feed, "slices:2");
  EXPECT_EQ(watch.run(tree), 2);
  EXPECT_EQ(tree.findProp(resWireParam(257, "Host Slices"))->sval, "slices:2");
  EXPECT_EQ(tree.findProp(resWireParam(96, "Host Slices"))->sval, "");
  const std::uint64_t v = tree.findNode(schema::generatorSlotPath(0))->version;
  EXPECT_EQ(watch.run(tree), 0);  // nothing moved
  tree.setFloat(paths::parse("compositor/decks/0/layers/0/opacity"), 0.5f);
  EXPECT_EQ(watch.run(tree), 0);  // walked, wrote nothing
  EXPECT_EQ(tree.findNode(schema::generatorSlotPath(0))->version, v);
}

}  // namespace
}  // namespace ovrak
