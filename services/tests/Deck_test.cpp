#include "ovrak/services/Deck.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovrak/EventBus.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/ListSchemas.h"

namespace ovrak {
namespace {

struct DeckFixture : ::testing::Test {
  EventBus bus;
  EditFilterList filters;
  std::array<SlotMirror, 512> table{};
  StateTree tree;
  std::unique_ptr<Deck> deck;

  void SetUp() override {
    ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    w.slotMirrors = &table;
    deck = std::make_unique<Deck>(w);
    deck->name = "deck";
    ServiceBootCtx ctx;
    ctx.tree = &tree;
    deck->boot(ctx);
  }

  void fill(int g, const char* id) {
    table[static_cast<std::size_t>(g)].generatorId = id;
    table[static_cast<std::size_t>(g)].active = true;
  }
};

TEST_F(DeckFixture, SwapKeepsEachSlotsVersionAndRaisesIt) {
  fill(3, "a");
  fill(9, "b");
  table[3].version = 4;
  table[9].version = 5;
  deck->swapMirrors(3, 9);
  EXPECT_EQ(table[3].generatorId, "b");
  EXPECT_EQ(table[9].generatorId, "a");
  EXPECT_EQ(table[3].version, 5u);
  EXPECT_EQ(table[9].version, 6u);
}

TEST_F(DeckFixture, LayerSwapMovesContentAndMaskAndIgnoresBadSlots) {
  fill(2 * 5, "content");
  fill(2 * 5 + 1, "mask");
  deck->swapLayerMirrors(5, 200);
  EXPECT_EQ(table[400].generatorId, "content");
  EXPECT_EQ(table[401].generatorId, "mask");
  for (auto [a, b] : std::vector<std::pair<int, int>>{{5, 5}, {-1, 3}, {3, 256}}) {
    const auto before = table;
    deck->swapLayerMirrors(a, b);
    for (std::size_t g = 0; g < 512; ++g) EXPECT_EQ(table[g].version, before[g].version) << a << "," << b;
  }
}

TEST_F(DeckFixture, BanksSwappedExchangesTheDecksBanksLayerByLayer) {
  for (int g = 64; g < 96; ++g) fill(g, "main");
  std::vector<SlotsSwapped> seen;
  bus.subscribe<SlotsSwapped>([&](const SlotsSwapped& e) { seen.push_back(e); });
  bus.emit(BanksSwapped{2});
  for (int g = 64; g < 96; ++g) EXPECT_TRUE(table[g].generatorId.empty()) << g;
  for (int g = 320; g < 352; ++g) EXPECT_EQ(table[g].generatorId, "main") << g;
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen.front().a, 32);
  EXPECT_EQ(seen.front().b, 160);
  EXPECT_EQ(seen.back().a, 47);
  EXPECT_EQ(seen.back().b, 175);
  seen.clear();
  bus.emit(BanksSwapped{8});
  bus.emit(BanksSwapped{-1});
  EXPECT_TRUE(seen.empty());
}

TEST_F(DeckFixture, RowSwappedMovesOnlyThatRowsContent) {
  fill(38, "row");
  fill(39, "mask");
  bus.emit(RowSwapped{1, 3});
  EXPECT_EQ(table[294].generatorId, "row");
  EXPECT_EQ(table[39].generatorId, "mask");
  EXPECT_TRUE(table[38].generatorId.empty());
  const auto before = table;
  bus.emit(RowSwapped{1, 16});
  bus.emit(RowSwapped{8, 0});
  for (std::size_t g = 0; g < 512; ++g) EXPECT_EQ(table[g].version, before[g].version);
}

TEST_F(DeckFixture, FailuresGoToTheMirrorButProbeReportsDoNot) {
  bus.emit(SlotFailed{7, "no shader", true});
  EXPECT_TRUE(table[7].error.empty());
  bus.emit(SlotDeactivated{7, true});
  EXPECT_EQ(table[7].version, 0u);
  bus.emit(SlotFailed{7, "no shader", false});
  EXPECT_EQ(table[7].error, "no shader");
  bus.emit(SlotFailed{512, "x", false});
  bus.emit(SlotDeactivated{7, false});
  EXPECT_TRUE(table[7].error.empty());
  EXPECT_EQ(table[7].version, 2u);
}

TEST_F(DeckFixture, PublishCopiesOnlyWhatMoved) {
  ViewTable views;
  deck->publishViews(views, tree);
  EXPECT_EQ(deck->publishedCopies(), 512u);
  const SlotMirrorsView* first = findDeckView(views);
  ASSERT_NE(first, nullptr);
  const auto kept = first->slots[11];
  deck->publishViews(views, tree);
  EXPECT_EQ(deck->publishedCopies(), 512u);
  bus.emit(SlotFailed{3, "no shader", false});
  bus.emit(SlotFailed{9, "no shader", false});
  deck->publishViews(views, tree);
  EXPECT_EQ(deck->publishedCopies(), 514u);
  EXPECT_EQ(findDeckView(views)->slots[9]->error, "no shader");
  deck->swapMirrors(3, 9);
  deck->publishViews(views, tree);
  EXPECT_EQ(deck->publishedCopies(), 516u);
  EXPECT_EQ(findDeckView(views)->slots[11], kept);
  bus.emit(SlotDeactivated{9, false});
  deck->publishViews(views, tree);
  EXPECT_EQ(deck->publishedCopies(), 517u);
  EXPECT_TRUE(findDeckView(views)->slots[9]->error.empty());
}

TEST_F(DeckFixture, AdoptedValueUnderCompositorWritesTreeAndMirror) {
  const Path param = schema::generatorParamPath(4, "speed");
  ASSERT_TRUE(PropRef::at(tree, param, PropType::Float));
  ParameterInfo info;
  info.name = "speed";
  table[4].parameters.push_back(info);
  bus.emit(ValueAdopted{param, 0.75f});
  EXPECT_FLOAT_EQ(tree.findProp(param)->fval, 0.75f);
  EXPECT_FLOAT_EQ(table[4].parameters[0].value, 0.75f);
  EXPECT_EQ(table[4].version, 1u);
  bus.emit(ValueAdopted{paths::parse("mapping/speed"), 0.5f});
  EXPECT_EQ(table[4].version, 1u);
}

}  // namespace
}  // namespace ovrak

namespace ovrak {
namespace {

UiEdit numberEdit(const char* path, float v) {
  UiEdit e;
  e.kind = UiEditKind::setFloat;
  e.path = paths::parse(path);
  e.value = v;
  return e;
}

TEST_F(DeckFixture, EditFiltersRefuseOntoBelowWithoutALayerAndGridMasks) {
  struct Case {
    UiEdit edit;
    int code;
    const char* line;
  };
  PropRef::at(tree, paths::parse("compositor/decks/1/mode"), PropType::Int)->fval = 2.f;
  PropRef::at(tree, paths::parse("compositor/decks/1/live"), PropType::Bool)->fval = 1.f;
  tree.ensureNode(paths::parse("compositor/decks/1/layers/2/mask"));
  const Case cases[] = {
      {numberEdit("compositor/decks/0/layers/0/ontoBelow", 1.f), 1,
       "Onto below refused: deck 1 layer 1 - No such layer\n"},
      {numberEdit("compositor/decks/0/preview/layers/3/ontoBelow", 1.f), 1,
       "Onto below refused: deck 1 preview layer 4 - No such layer\n"},
      {numberEdit("compositor/decks/1/layers/2/mask/deck", 2.f), 1,
       "Mask load refused: deck 2 is a Grid deck - a Grid deck has no masks\n"},
      {numberEdit("compositor/decks/1/layers/2/mask/deck", -1.f), 0, ""},
      {numberEdit("compositor/decks/0/layers/2/mask/deck", 2.f), 0, ""},
      {numberEdit("compositor/decks/1/layers/2/content/deck", 2.f), 0, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const EditFilterResult r = filterEdit(filters, tree, c.edit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << paths::toText(c.edit.path);
    EXPECT_EQ(r.code, c.code) << paths::toText(c.edit.path);
  }
}

TEST_F(DeckFixture, StaleOrProbeActivationsChangeNothing) {
  const Path plugin = [] {
    Path p = schema::generatorSlotPath(6);
    p.push_back(Seg(keys::intern("plugin")));
    return p;
  }();
  PropRef::at(tree, plugin, PropType::Text)->sval = "solid-red";
  Path id = schema::generatorSlotPath(6);
  id.push_back(Seg(keys::intern("pluginId")));
  PropRef::at(tree, id, PropType::Text);
  std::vector<SlotParamsRebuilt> rebuilt;
  bus.subscribe<SlotParamsRebuilt>([&](const SlotParamsRebuilt& e) { rebuilt.push_back(e); });

  SlotActivated stale;
  stale.slot = 6;
  stale.generator.valid = true;
  stale.generator.generatorId = "solid-blue";
  bus.emit(stale);
  SlotActivated probe = stale;
  probe.generator.generatorId = "solid-red";
  probe.solo = true;
  bus.emit(probe);
  EXPECT_EQ(table[6].version, 0u);
  EXPECT_TRUE(rebuilt.empty());

  SlotActivated fresh = probe;
  fresh.solo = false;
  fresh.activation = 1;
  fresh.generator.identifier = "SRED";
  bus.emit(fresh);
  EXPECT_EQ(table[6].generatorId, "solid-red");
  EXPECT_EQ(table[6].version, 1u);
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_TRUE(rebuilt[0].reloaded);
  EXPECT_FALSE(rebuilt[0].kept);
  ASSERT_NE(tree.findProp(id), nullptr);
  EXPECT_EQ(tree.findProp(id)->sval, "SRED");
}

}  // namespace
}  // namespace ovrak
