#include "ovrak/services/SlotParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/Binds.h"
#include "ovrak/Events.h"
#include "ovrak/EventBus.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/services/Deck.h"

namespace ovrak {
namespace {

Path slotParamsKeyPath(int g, const char* key) {
  Path p = schema::generatorSlotPath(g);
  for (const Seg& s : paths::parse(key)) p.push_back(s);
  return p;
}

ParameterInfo slotParamsInfo(const char* name, int type, float value, const char* text = "") {
  ParameterInfo p;
  p.name = name;
  p.key = keys::intern(name);
  p.type = type;
  p.value = value;
  p.max = 1.f;
  p.text = text;
  return p;
}

struct SlotParamsFixture : ::testing::Test {
  StateTree tree;
  void SetUp() override {
    schema::declareCompositor(tree);  // deck 0 live with 3 layers
    schema::declareDeck(tree, 1, 2);  // deck 1 not live
    schema::declarePick(tree, 0, 3);  // deck 0's preview side
  }
  void setPlugin(int g, const char* id) { tree.setText(slotParamsKeyPath(g, "plugin"), id); }
  float number(int g, const char* key) {
    const Property* p = tree.findProp(slotParamsKeyPath(g, key));
    return p ? p->fval : -99.f;
  }
};

TEST_F(SlotParamsFixture, WalkVisitsLiveDecksOnlyBankZeroFirstContentBeforeMask) {
  const std::vector<int> ids = deck::generatorSlotIds(tree);
  const std::vector<int> want{0, 1, 2, 3, 4, 5, 256, 257, 258, 259, 260, 261};
  EXPECT_EQ(ids, want);
  Path live = schema::deckPath(1);
  live.push_back(keys::live());
  tree.setFloat(live, 1.f);
  EXPECT_EQ(deck::generatorSlotIds(tree).size(), 16u);
}

TEST_F(SlotParamsFixture, RebuildKeepsValuesTextsAndBindsOfKeysThatStay) {
  setPlugin(2, "solid.so");
  deck::rebuildParams(tree, 2, {slotParamsInfo("gain", 0, 0.2f), slotParamsInfo("gone", 0, 0.1f),
                                slotParamsInfo("label", 100, 0.f, "default")},
                      false);
  EXPECT_EQ(tree.findProp(slotParamsKeyPath(2, "paramsFor"))->sval, "solid.so");
  tree.setFloat(slotParamsKeyPath(2, "params/gain"), 3.5f);
  tree.setText(slotParamsKeyPath(2, "params/label"), "edited");
  const PathId source = PathId::fromText("transport/tempo");
  ASSERT_TRUE(tree.bindAs(slotParamsKeyPath(2, "params/gain"), source, BindClass::Midi));
  tree.setBindRange(slotParamsKeyPath(2, "params/gain"), 0.25f, 0.75f);

  deck::rebuildParams(tree, 2, {slotParamsInfo("label", 100, 0.f, "new default"), slotParamsInfo("gain", 0, 0.9f)},
                      true);
  const StateNode* params = tree.findNode(slotParamsKeyPath(2, "params"));
  ASSERT_EQ(params->props.size(), 2u);
  EXPECT_EQ(params->props[0].first, keys::intern("label"));  // the new list's order
  const Property* gain = tree.findProp(slotParamsKeyPath(2, "params/gain"));
  EXPECT_FLOAT_EQ(gain->fval, 3.5f);  // not clamped to the new range
  EXPECT_EQ(gain->binds[static_cast<std::size_t>(BindClass::Midi)], source);
  EXPECT_FLOAT_EQ(gain->bindMin, 0.25f);
  EXPECT_FLOAT_EQ(gain->bindMax, 0.75f);
  EXPECT_EQ(tree.findProp(slotParamsKeyPath(2, "params/label"))->sval, "edited");

  deck::rebuildParams(tree, 2, {slotParamsInfo("gain", 0, 0.9f)}, false);
  EXPECT_FLOAT_EQ(tree.findProp(slotParamsKeyPath(2, "params/gain"))->fval, 0.9f);
  EXPECT_EQ(tree.findProp(slotParamsKeyPath(2, "params/gain"))->binds[static_cast<std::size_t>(BindClass::Midi)],
            PathId());
}

TEST_F(SlotParamsFixture, ParamsBelongOnlyToANonEmptyMatchingPluginWithAProperty) {
  EXPECT_FALSE(deck::paramsBelongToPlugin(tree, 0));  // empty plugin
  setPlugin(0, "a.so");
  tree.setText(slotParamsKeyPath(0, "paramsFor"), "a.so");
  EXPECT_FALSE(deck::paramsBelongToPlugin(tree, 0));  // params empty
  deck::rebuildParams(tree, 0, {slotParamsInfo("x", 0, 0.f)}, false);
  EXPECT_TRUE(deck::paramsBelongToPlugin(tree, 0));
  setPlugin(0, "b.so");
  EXPECT_FALSE(deck::paramsBelongToPlugin(tree, 0));
  EXPECT_FALSE(deck::pluginDiffers(tree, schema::generatorSlotPath(0), ""));
  EXPECT_FALSE(deck::pluginDiffers(tree, schema::generatorSlotPath(0), "b.so"));
  EXPECT_TRUE(deck::pluginDiffers(tree, schema::generatorSlotPath(0), "a.so"));
  EXPECT_TRUE(deck::pluginDiffers(tree, paths::parse("nowhere/slot"), "a.so"));
}

TEST(SlotParamsPaths, SlotOfParamPathTable) {
  const std::pair<const char*, int> rows[] = {
      {"compositor/decks/0/layers/2/content/params/gain", 4},
      {"compositor/decks/0/layers/2/mask/params/gain", 5},
      {"compositor/decks/1/preview/layers/0/content/params/a/b", 2 * (128 + 16)},
      {"compositor/decks/0/layers/2/content/params", -1},
      {"compositor/decks/0/layers/2/content/effects/slots/0/params/gain", -1},
      {"compositor/decks/0/layers/2/content/plugin", -1},
      {"compositor/decks/8/layers/2/content/params/gain", -1},
      {"compositor/decks/0/layers/16/content/params/gain", -1},
      {"mapping/params/gain", -1},
  };
  for (const auto& [text, g] : rows) EXPECT_EQ(deck::slotOfParamPath(paths::parse(text)), g) << text;
}

TEST_F(SlotParamsFixture, ClearingTheContentUnroutesItsDeckAndEmptiesParamsAndRack) {
  setPlugin(2, "a.so");
  setPlugin(3, "m.so");
  tree.setFloat(slotParamsKeyPath(2, "deck"), 3.f);
  deck::rebuildParams(tree, 2, {slotParamsInfo("x", 0, 0.f)}, false);
  tree.setFloat(schema::effectCountPath(3), 2.f);

  EXPECT_TRUE(deck::clearGeneratorSlot(tree, 3));  // the mask leaves the content's deck alone
  EXPECT_FLOAT_EQ(number(2, "deck"), 3.f);
  EXPECT_TRUE(deck::clearGeneratorSlot(tree, 2));
  EXPECT_FLOAT_EQ(number(2, "deck"), -1.f);
  EXPECT_TRUE(tree.findProp(slotParamsKeyPath(2, "plugin"))->sval.empty());
  EXPECT_TRUE(tree.findNode(slotParamsKeyPath(2, "params"))->props.empty());
  EXPECT_TRUE(tree.findProp(slotParamsKeyPath(2, "paramsFor"))->sval.empty());
  EXPECT_FLOAT_EQ(tree.findProp(schema::effectCountPath(3))->fval, 0.f);

  for (int g : {512, 2 * 40}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(deck::clearGeneratorSlot(tree, g));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Slot clear ignored: source slot " + std::to_string(g) + " does not exist\n");
  }
}

TEST_F(SlotParamsFixture, ReloadReachAndGenerationsTable) {
  const std::pair<const char*, int> rows[] = {
      {"", 0}, {"ovrak:router", 0}, {"show.tox", 1}, {"clip.mp4", 1}, {"wave.fs", 2}, {"solid.so", 2},
  };
  for (const auto& [id, reach] : rows) {
    setPlugin(0, id);
    EXPECT_EQ(deck::reloadReach(tree, 0), reach) << id;
  }
  EXPECT_EQ(deck::reloadReach(tree, 600), 0);

  setPlugin(0, "");
  const std::uint64_t before = tree.version;
  EXPECT_FALSE(deck::bumpGeneration(tree, 0));
  EXPECT_EQ(tree.version, before);

  setPlugin(0, "a.so");
  setPlugin(2, "b.so");
  setPlugin(257, "a.so");  // bank 1 of deck 0
  setPlugin(2 * 16, "a.so");  // deck 1, not live
  EXPECT_TRUE(deck::bumpGeneration(tree, 0));
  EXPECT_FLOAT_EQ(number(0, "generation"), 1.f);
  EXPECT_EQ(deck::bumpGenerationsOf(tree, "a.so"), 2);
  EXPECT_EQ(deck::bumpGenerationsOf(tree, ""), 0);
  EXPECT_EQ(deck::bumpAllGenerations(tree), 3);
  EXPECT_FLOAT_EQ(number(0, "generation"), 3.f);
  EXPECT_FLOAT_EQ(number(257, "generation"), 2.f);
  EXPECT_FLOAT_EQ(number(2, "generation"), 1.f);
  EXPECT_FLOAT_EQ(number(32, "generation"), 0.f);
}

TEST_F(SlotParamsFixture, DeckRebuildsParamsOnActivationAndReloadsOnCatalogChanges) {
  EventBus bus;
  EditFilterList filters;
  ServiceWiring w;
  w.bus = &bus;
  w.editFilters = &filters;
  Deck service(w);
  ServiceBootCtx ctx;
  ctx.tree = &tree;
  service.boot(ctx);
  std::vector<SlotParamsRebuilt> rebuilt;
  bus.subscribe<SlotParamsRebuilt>([&](const SlotParamsRebuilt& e) { rebuilt.push_back(e); });

  setPlugin(2, "a.so");
  SlotActivated act;
  act.slot = 2;
  act.generator.valid = true;
  act.generator.generatorId = "a.so";
  act.generator.parameters = {slotParamsInfo("gain", 0, 0.4f)};
  bus.emit(act);
  EXPECT_FLOAT_EQ(number(2, "params/gain"), 0.4f);
  tree.setFloat(slotParamsKeyPath(2, "params/gain"), 0.8f);
  bus.emit(act);  // a fresh start into parameters that already belong to it
  EXPECT_FLOAT_EQ(number(2, "params/gain"), 0.8f);
  ASSERT_EQ(rebuilt.size(), 2u);
  EXPECT_FALSE(rebuilt[0].kept);
  EXPECT_TRUE(rebuilt[1].kept);

  GeneratorChanged quiet;
  quiet.item.name = "a.so";
  quiet.infoOnly = true;
  bus.emit(quiet);
  EXPECT_FLOAT_EQ(number(2, "generation"), 0.f);
  GeneratorChanged changed = quiet;
  changed.infoOnly = false;
  bus.emit(changed);
  EXPECT_FLOAT_EQ(number(2, "generation"), 1.f);
  bus.emit(ShowSwitched{});
  EXPECT_FLOAT_EQ(number(2, "generation"), 2.f);
}

}  // namespace
}  // namespace ovrak
