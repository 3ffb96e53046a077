#include <gtest/gtest.h>

#include "ovrak/Binds.h"
#include "ovrak/EntityParts.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/Store.h"
#if __has_include("ovrak/persistence/EntityStore.h")
#include "ovrak/persistence/EntityStore.h"
#define OVRAK_TEST_ENTITY_STORE 1
#endif

namespace ovrak {
namespace {

bool liveTitle(const StateTree&, int, std::string&) { return true; }

TEST(FeatureSpecBuild, IndexedWindowsFormOneGroup) {
  FeatureSpec s;
  s.addWindow("first", "First", 1).setHelpSlug("first");
  s.addIndexedWindows("surface", "Surface ", 3, liveTitle, 2, 7).setHelpSlug("surface");
  ASSERT_EQ(s.panels.size(), 4u);
  EXPECT_EQ(s.panels[0].helpSlug, "first");
  for (int i = 0; i < 3; ++i) {
    const FeaturePanel& p = s.panels[std::size_t(i) + 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.id, "surface" + std::to_string(i));
    EXPECT_EQ(p.title, "Surface " + std::to_string(i + 1));
    EXPECT_EQ(p.imguiName, "###surface" + std::to_string(i));
    EXPECT_EQ(p.deck, i);
    EXPECT_EQ(p.titleFor, &liveTitle);
    EXPECT_EQ(p.section, 2);
    EXPECT_EQ(p.flagByte, 7);
    EXPECT_EQ(p.group, "Surfaces");
    EXPECT_EQ(p.helpSlug, "surface");
  }
  // A window of its own is a group of its own.
  s.addWindow("designer", "Designer", 0, "one line").setHelpSlug("designer");
  EXPECT_EQ(s.panels[3].helpSlug, "surface");
  EXPECT_EQ(s.panels[4].summary, "one line");
  EXPECT_EQ(s.panels[4].deck, -1);
  EXPECT_EQ(s.panels[4].helpSlug, "designer");
}

TEST(FeatureSpecBuild, GroupNamesAndEmptyCounts) {
  struct Case {
    const char* prefix;
    const char* group;
  };
  for (const Case& c : {Case{"Mapping ", "Mappings"}, Case{"Timeline", "Timelines"}, Case{"Surfaces  ", "Surfaces"},
                        Case{"Bus", "Bus"}, Case{" ", "s"}}) {
    FeatureSpec s;
    s.addIndexedWindows("w", c.prefix, 1, nullptr, 0, 0);
    ASSERT_EQ(s.panels.size(), 1u);
    EXPECT_EQ(s.panels[0].group, c.group) << c.prefix;
  }
  FeatureSpec s;
  s.addWindow("kept", "Kept", 0);
  for (int count : {0, -3}) s.addIndexedWindows("none", "None ", count, nullptr, 0, 0).setHelpSlug("none");
  ASSERT_EQ(s.panels.size(), 1u);
  EXPECT_EQ(s.panels[0].helpSlug, "");
}

TEST(FeatureSpecBuild, PathListsAppendInOrder) {
  FeatureSpec s;
  s.addOwnedPath("a").addOwnedPaths({"b/c", "d"}).addPersistedPaths({"x", "y/z"}).addPersistedPaths({"w"});
  EXPECT_EQ(s.ownedPaths, (std::vector<std::string>{"a", "b/c", "d"}));
  EXPECT_EQ(s.rulePaths1, (std::vector<std::string>{"x", "y/z", "w"}));
  EXPECT_TRUE(s.rulePaths0.empty());
}

int gMade = 0;
struct CountedEngine : EnginePartBase {};
struct CountedUi : UiPartBase {
  void body(const std::string&, UiCtx&, const ViewTable*) override {}
};

// A feature whose parts are not built yet has factories that make nothing;
// the lists leave it out instead of using an empty part.
TEST(EntityPartLists, FactoriesThatMakeNothingAreSkipped) {
  {
    auto& r = bindclasses::registry();
    std::lock_guard g(r.lock);
    r.names.clear();
  }
  gMade = 0;
  FeatureSpec none;
  none.id = none.stateKey = "later";
  none.makeLogic = [] { return std::unique_ptr<LogicPartBase>(); };
  none.makeEngine = [] { return std::unique_ptr<EnginePartBase>(); };
  none.makeUi = [] { return std::unique_ptr<UiPartBase>(); };
  FeatureSpec some;
  some.id = some.stateKey = "now";
  some.makeEngine = [] { return ++gMade, std::unique_ptr<EnginePartBase>(new CountedEngine); };
  some.makeUi = [] { return ++gMade, std::unique_ptr<UiPartBase>(new CountedUi); };
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, {none, some}, nullptr));

  EngineEntities engine;
  engine.create(registry);
  ASSERT_EQ(engine.entries.size(), 1u);
  EXPECT_EQ(engine.entries[0].spec->id, "now");
  engine.frameAll(nullptr, nullptr, 0.f, 0.0, 1.f, nullptr);
  UiEntities ui;
  ui.create(registry);
  ASSERT_EQ(ui.entries.size(), 1u);
  EXPECT_EQ(ui.entries[0].spec->id, "now");
  EXPECT_EQ(gMade, 2);
#ifdef OVRAK_TEST_ENTITY_STORE
  StoreHub hub("/nonexistent-root");
  LogicEntities logic;
  logic.create(registry, hub);
  EXPECT_TRUE(logic.entries.empty());
  EXPECT_TRUE(hub.stores.empty());
#endif
}

}  // namespace
}  // namespace ovrak
