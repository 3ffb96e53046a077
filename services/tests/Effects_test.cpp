#include "ovrak/services/Effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak {
namespace {

ParameterInfo effectsTestParam(const char* name, float value) {
  ParameterInfo p;
  p.name = name;
  p.key = keys::intern(name);
  p.value = value;
  p.max = 1.f;
  return p;
}

// One booted service on its own bus and tree.
struct EffectsRig {
  EventBus bus;
  EditFilterList filters;
  StateTree tree;
  std::unique_ptr<Effects> fx;

  EffectsRig() {
    schema::declareCompositor(tree);  // deck 0 live, 3 layers
    schema::declarePick(tree, 0, 3);
    declareEffectsService(tree);
    ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    fx = std::make_unique<Effects>(w);
    fx->name = "effects";
    ServiceBootCtx ctx;
    ctx.tree = &tree;
    fx->boot(ctx);
  }

  // Target t holds n slots with the given plug-in.
  void fill(int t, int n, const char* plugin) {
    tree.setFloat(schema::effectCountPath(t), static_cast<float>(n));
    for (int i = 0; i < n; ++i) {
      schema::declareEffectSlot(tree, t * 8 + i);
      tree.setText(schema::effectSlotKeyPath(t, i, keys::plugin()), plugin);
    }
  }
  void fail(int s, const char* text) {
    testing::internal::CaptureStderr();
    bus.emit(EffectFailed{s, text});
    testing::internal::GetCapturedStderr();
  }
  Path key(int s, const char* k) { return schema::effectSlotKeyPath(s / 8, s % 8, Seg(keys::intern(k))); }
};

struct EffectsFixture : ::testing::Test, EffectsRig {};

TEST_F(EffectsFixture, ActivationRebuildsParamsUnlessStaleAndKeepsValuesOfTheSamePlugin) {
  fill(0, 1, "blur.so");
  std::vector<EffectParamsRebuilt> seen;
  bus.subscribe<EffectParamsRebuilt>([&](const EffectParamsRebuilt& e) { seen.push_back(e); });
  EffectActivated act;
  act.slot = 0;
  act.generator.valid = true;
  act.generator.generatorId = "sharpen.so";
  bus.emit(act);  // stale: the slot asks for blur
  EXPECT_EQ(fx->mirror(0), nullptr);
  EXPECT_TRUE(seen.empty());

  act.generator.generatorId = "blur.so";
  act.generator.name = "Blur";
  act.generator.identifier = "BLUR";
  act.generator.parameters = {effectsTestParam("radius", 0.3f)};
  bus.emit(act);
  Path radius = key(0, "params");
  radius.push_back(Seg(keys::intern("radius")));
  EXPECT_FLOAT_EQ(tree.findProp(radius)->fval, 0.3f);
  EXPECT_EQ(tree.findProp(key(0, "pluginId"))->sval, "BLUR");
  tree.setFloat(radius, 0.9f);
  bus.emit(act);  // a fresh start into its own params keeps them
  act.activation = 1;
  bus.emit(act);
  EXPECT_FLOAT_EQ(tree.findProp(radius)->fval, 0.9f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].kept);
  EXPECT_TRUE(seen[1].kept);
  EXPECT_FALSE(seen[2].kept);
  EXPECT_TRUE(seen[2].reloaded);
  EXPECT_EQ(seen[2].name, "Blur");

  bus.emit(ValueAdopted{radius, 0.5f});
  EXPECT_FLOAT_EQ(fx->mirror(0)->parameters[0].value, 0.5f);
  bus.emit(EffectDeactivated{0});
  EXPECT_EQ(fx->mirror(0), nullptr);
  EXPECT_TRUE(tree.findProp(key(0, "pluginId"))->sval.empty());
}

TEST_F(EffectsFixture, SwapsMoveOnlyTheStacksTheyName) {
  struct Case {
    const char* name;
    std::function<void(EventBus&)> emit;
    std::vector<std::pair<int, int>> exchanged;  // slot pairs that must have swapped
  };
  const std::vector<Case> cases = {
      {"banks of deck 3", [](EventBus& b) { b.emit(BanksSwapped{3}); }, {{6168, 6232}, {6175, 6239}}},
      {"row 2 of deck 0", [](EventBus& b) { b.emit(RowSwapped{0, 2}); }, {{48, 3120}, {55, 3127}}},
      {"layer slots 1 and 2", [](EventBus& b) { b.emit(SlotsSwapped{1, 2}); }, {{24, 48}, {31, 55}, {40, 64}}},
      {"slot with itself", [](EventBus& b) { b.emit(SlotsSwapped{5, 5}); }, {}},
      {"slot out of range", [](EventBus& b) { b.emit(SlotsSwapped{5, 300}); }, {}},
      {"deck out of range", [](EventBus& b) { b.emit(BanksSwapped{8}); }, {}},
  };
  const int watched[] = {24, 31, 40, 48, 55, 64, 3120, 3127, 6168, 6175, 6232, 6239, 5 * 24, 300};
  for (const Case& c : cases) {
    EffectsRig rig;
    for (int s : watched) rig.fail(s, std::to_string(s).c_str());
    c.emit(rig.bus);
    for (int s : watched) {
      int want = s;
      for (auto [a, b] : c.exchanged) {
        if (s == a) want = b;
        if (s == b) want = a;
      }
      ASSERT_NE(rig.fx->mirror(s), nullptr) << c.name << " " << s;
      EXPECT_EQ(rig.fx->mirror(s)->error, std::to_string(want)) << c.name << " " << s;
    }
  }
  fail(6168, "only one");
  bus.emit(BanksSwapped{3});
  EXPECT_EQ(fx->mirror(6168), nullptr);
  EXPECT_EQ(fx->mirror(6232)->error, "only one");
  EXPECT_FALSE(fx->mirror(6232)->active);
}

TEST_F(EffectsFixture, OutcomesWriteResultsThenRaiseOneEventPerMoveAndRefusalsRaiseNone) {
  std::vector<std::pair<int, int>> moved;
  float okAtEvent = -1.f;
  bus.subscribe<EffectsMoved>([&](const EffectsMoved& e) {
    moved.emplace_back(e.from, e.to);
    okAtEvent = tree.findProp(paths::parse("effects/resultOk"))->fval;
  });
  fail(3, "x");
  ServiceCtx ctx;
  ctx.tree = &tree;
  effects::EditOutcome refused{false, "No effect to move", {{3, 4}}, {3}};
  testing::internal::CaptureStderr();
  fx->applyOutcome(ctx, refused);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Effects: No effect to move\n");
  EXPECT_TRUE(moved.empty());
  EXPECT_NE(fx->mirror(3), nullptr);
  EXPECT_EQ(tree.findProp(paths::parse("effects/result"))->sval, "No effect to move");

  effects::EditOutcome done{true, "Moved", {{3, 4}, {4, 5}}, {}};
  testing::internal::CaptureStdout();
  fx->applyOutcome(ctx, done);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Effects: Moved\n");
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{3, 4}, {4, 5}}));
  EXPECT_FLOAT_EQ(okAtEvent, 1.f);
  EXPECT_NE(fx->mirror(5), nullptr);
  fx->applyOutcome(ctx, effects::EditOutcome{true, "", {}, {5}});
  EXPECT_EQ(fx->mirror(5), nullptr);
}

TEST_F(EffectsFixture, PublishSharesUnchangedCopiesAndRefreshesSwappedOrRemadeOnes) {
  fail(10, "a");
  fail(11, "b");
  ViewTable views;
  fx->publishViews(views, tree);
  const auto first = findEffectsView(views)->mirrors.at(10);
  fx->publishViews(views, tree);
  EXPECT_EQ(findEffectsView(views)->mirrors.at(10), first);
  EXPECT_EQ(fx->publishedCopies(), 2u);

  fx->swapMirrors(10, 11);
  bus.emit(EffectDeactivated{12});
  fx->publishViews(views, tree);
  EXPECT_EQ(fx->publishedCopies(), 4u);
  EXPECT_EQ(findEffectsView(views)->mirrors.at(10)->error, "b");

  bus.emit(EffectDeactivated{10});  // dropped and made again before the next publish
  fail(10, "c");
  fx->publishViews(views, tree);
  EXPECT_EQ(findEffectsView(views)->mirrors.at(10)->error, "c");
  bus.emit(EffectDeactivated{11});
  fx->publishViews(views, tree);
  EXPECT_EQ(findEffectsView(views)->mirrors.count(11), 0u);
}

TEST_F(EffectsFixture, ResyncMendsRacksAndLeavesSoundOnesAlone) {
  fill(0, 2, "a.so");  // content of layer 0
  schema::declareEffectSlot(tree, 5);
  fill(3, 2, "b.so");  // content of layer 1: count raised past its slots
  schema::declareEffectSlot(tree, 3 * 8 + 2);
  tree.findNode(schema::effectSlotPath(3, 2))->props.clear();  // an older file's slot
  tree.setFloat(schema::effectCountPath(3), 4.f);
  tree.setFloat(schema::effectCountPath(6), 12.f);  // layer 2 content
  tree.ensureNode(schema::targetEffectsPath(768)).children.push_back({keys::intern("order"), StateNode{}});
  tree.findNode(schema::targetEffectsPath(1))->props.clear();  // layer 0 mask: no count

  EXPECT_TRUE(effects::resyncRacks(tree));
  EXPECT_EQ(tree.findNode(schema::effectSlotsPath(0))->children.size(), 2u);
  EXPECT_EQ(effects::slotCount(tree, 3), 4);
  EXPECT_EQ(tree.findNode(schema::effectSlotsPath(3))->children.size(), 4u);
  EXPECT_NE(tree.findProp(key(3 * 8 + 2, "bypass")), nullptr);
  EXPECT_EQ(effects::slotPlugin(tree, 3 * 8 + 1), "b.so");
  EXPECT_EQ(effects::slotCount(tree, 6), 8);
  EXPECT_EQ(tree.findNode(schema::targetEffectsPath(768))->child(keys::intern("order")), nullptr);
  EXPECT_FLOAT_EQ(tree.findProp(schema::effectCountPath(1))->fval, 0.f);

  const std::uint64_t v = tree.version;
  EXPECT_FALSE(effects::resyncRacks(tree));
  EXPECT_EQ(tree.version, v);
}

TEST_F(EffectsFixture, ReloadsAndHostSlicesWriteOnlyWhatTheyMust) {
  fill(0, 2, "a.so");
  fill(768, 1, "b.so");
  EXPECT_EQ(effects::reloadEffectsUsing(tree, ""), 0);
  EXPECT_EQ(effects::reloadEffectsUsing(tree, "a.so"), 2);
  EXPECT_EQ(effects::reloadAllEffects(tree), 3);
  EXPECT_FLOAT_EQ(tree.findProp(key(1, "generation"))->fval, 2.f);
  EXPECT_FLOAT_EQ(tree.findProp(key(768 * 8, "generation"))->fval, 1.f);

  Path slices = key(1, "params");
  slices.push_back(Seg(keys::intern("Host Slices")));
  tree.ensureProp(slices, PropType::Text);
  EXPECT_EQ(effects::feedHostSlices(tree, "feed-1"), 1);
  EXPECT_EQ(tree.findProp(slices)->sval, "feed-1");
  EXPECT_EQ(effects::feedHostSlices(tree, "feed-1"), 0);
}

TEST_F(EffectsFixture, CatalogRolesAndChangesReachTheSlots) {
  fill(0, 1, "a.so");
  LibraryItem item;
  item.name = "a.so";
  item.role = 2;
  bus.emit(GeneratorAppeared{item, {}});
  EXPECT_EQ(fx->roleOf("a.so"), 2);
  item.kind = 1;
  bus.emit(GeneratorChanged{item, {}, true});
  EXPECT_EQ(fx->roleOf("a.so"), 0);
  EXPECT_FLOAT_EQ(tree.findProp(key(0, "generation"))->fval, 0.f);
  bus.emit(GeneratorChanged{item, {}, false});
  EXPECT_FLOAT_EQ(tree.findProp(key(0, "generation"))->fval, 1.f);
  bus.emit(GeneratorVanished{"a.so", ""});
  EXPECT_EQ(fx->roleOf("a.so"), -1);
  bus.emit(ShowSwitched{});
  EXPECT_FLOAT_EQ(tree.findProp(key(0, "generation"))->fval, 2.f);
}

}  // namespace
}  // namespace ovrak
