#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::T;
}  // namespace

TEST(KeyCatalog, AccessorsMatchTheirTextsAndDiffer) {
  std::set<KeyId> ids;
  int n = 0;
#define OVRAK_CHECK_KEY(name)                              \
  EXPECT_EQ(keys::name().key, keys::intern(#name)) << #name; \
  ids.insert(keys::name().key);                            \
  ++n;
  OVRAK_KEY_CATALOG(OVRAK_CHECK_KEY)
#undef OVRAK_CHECK_KEY
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(&keys::Source(), &keys::Source());
  EXPECT_EQ(keys::Source().key, keys::intern("Source"));
  EXPECT_EQ(keys::presetsRoot, keys::presets());
  EXPECT_EQ(keys::settingsRoot, keys::settings());
  EXPECT_EQ(keys::nameOf(keys::enginesRoot.key), "engines");
}

TEST(KeyCatalog, FirstCallsFromManyThreadsAgree) {
  std::vector<Seg> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = keys::watched(); });
  for (auto& t : threads) t.join();
  for (Seg s : got) EXPECT_EQ(s, got[0]);
  EXPECT_EQ(keys::nameOf(got[0].key), "watched");
}

TEST(PathTables, EntriesFollowTheNumbering) {
  struct Row { std::string got, want; };
  const Row rows[] = {
      {T(keys::toxWaitingPathTable()[37]), "compositor/decks/1/preview/toxWaiting/5"},
      {T(keys::toxWaitingPathTable()[255]), "compositor/decks/7/preview/toxWaiting/31"},
      {T(keys::rowItemPathTable()[17]), "compositor/decks/1/cards/rows/1"},
      {T(keys::slotFxItemPathTable()[1023]), "compositor/decks/7/preview/layers/15/fx/3"},
      {T(keys::previewMasterFxItemPathTable()[9]), "compositor/decks/2/preview/master/fx/1"},
      {T(keys::enabledPathTable()[0]), "compositor/decks/0/layers/0/content/effects/enabled"},
      {T(keys::enabledPathTable()[1]), "compositor/decks/0/layers/0/mask/effects/enabled"},
      {T(keys::enabledPathTable()[2]), "compositor/decks/0/layers/0/effects/enabled"},
      {T(keys::enabledPathTable()[768]), "compositor/decks/0/master/effects/enabled"},
      {T(keys::enabledPathTable()[783]), "compositor/decks/7/preview/master/effects/enabled"},
      {T(keys::routeStatePathTable()[0]), "compositor/decks/0/layers/0/content/route/state"},
      {T(keys::routeStatePathTable()[1]), "compositor/decks/0/layers/0/mask/route/state"},
      {T(keys::videoPositionPathTable()[511]), "compositor/decks/7/preview/layers/15/mask/video/position"},
      {T(keys::mappingGroupsCountPathTable()[3]), "mapping/3/groups/count"},
      {T(keys::flowItemPathTable()[2]), "flow/2"},
      {T(keys::swapOpPathTable()[4]), "engine/swapOps/4"},
      {T(keys::deckCardsPathTable()[6]), "compositor/decks/6/cards"},
      {T(keys::fxPathTable()[5]), "compositor/decks/5/master/fx"},
      {T(schema::slotPath(130)), "compositor/decks/0/preview/layers/2"},
      {T(schema::generatorSlotPath(33)), "compositor/decks/1/layers/0/mask"},
      {T(schema::compositorEffectPath(900)), "compositor/effects/900"},
      {T(schema::effectCountPath(776)), "compositor/decks/0/preview/master/effects/count"},
      {T(schema::masterEffectsPathOfBank(3, 0)), "compositor/decks/3/master/fx"},
      {T(schema::deckPath(9)), "compositor/decks/9"},
      {T(schema::sequencerPath(3)), "sequencer/3"},
      {T(schema::sequencerPath(100)), "sequencer/100"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
  // in-range answers are stable references into the tables
  EXPECT_EQ(&schema::slotPath(7), &schema::slotPath(7));
}

TEST(PathTables, SlotPathParsing) {
  int slot = -1, gen = -1;
  std::size_t next = 0;
  EXPECT_TRUE(schema::parseSlotPath(paths::parse("compositor/decks/2/preview/layers/3/opacity"), slot, next));
  EXPECT_EQ(slot, 128 + 2 * 16 + 3);
  EXPECT_EQ(next, 6u);
  for (const char* bad : {"compositor/decks/8/layers/0/x", "compositor/decks/0/layers/16/x",
                          "compositor/decks/0/layers", "decks/0/layers/0/x", ""})
    EXPECT_FALSE(schema::parseSlotPath(paths::parse(bad), slot, next)) << bad;
  EXPECT_TRUE(schema::matchSlotPart(paths::parse("compositor/decks/1/layers/0/mask/params"), gen, next));
  EXPECT_EQ(gen, 33);
  EXPECT_FALSE(schema::matchSlotPart(paths::parse("compositor/decks/1/layers/0/mask/effects"), gen, next));
  EXPECT_FALSE(paths::isUnderCompositor({}));
  EXPECT_FALSE(paths::isUnderCompositor(paths::parse("decks/compositor")));
  EXPECT_TRUE(paths::isUnderCompositor(paths::parse("compositor")));
}

TEST(PathTables, ItemInitialisers) {
  StateNode n;
  schema::initMappingGroupItem(n);
  const Property* id = n.prop(keys::intern("id"));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->maxValue, 1e9f);
  EXPECT_FALSE(id->bindable);
  EXPECT_FALSE(n.prop(keys::intern("name"))->bindable);
  StateNode s;
  schema::initSliceGroupItem(s);
  EXPECT_EQ(s.prop(keys::intern("on"))->fval, 1.f);
  EXPECT_TRUE(s.prop(keys::intern("opacity"))->bindable);
  StateNode f;
  schema::initFlowGroupItem(f);
  EXPECT_TRUE(f.prop(keys::intern("select"))->transient);
  EXPECT_EQ(f.prop(keys::intern("select"))->type, PropType::Trigger);
}
