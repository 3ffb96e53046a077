// The selection: labels, one move over the active deck's grid, the per-tick
// repairs, the queued move commands, and the effect selection upkeep.
#include "ovrak/services/SelectionNav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServicesRig.h"
#include "ovrak/Binds.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/services/EffectEdits.h"

namespace ovrak {
namespace {

std::string navText(const Selection& s) {
  return std::to_string(s.kind) + ":" + std::to_string(s.index) + (s.span != 1 ? "x" + std::to_string(s.span) : "");
}

struct SelectionNavFixture : ::testing::Test {
  StateTree tree;
  void SetUp() override {
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    schema::declareDeck(tree, 0, 3);  // layers 0..2 on air and in the preview
    for (int l = 0; l < 3; ++l) schema::declareLayer(tree, 0, l, 1);
  }
  void set(const std::string& path, float v) {
    tree.ensureProp(paths::parse(path), PropType::Float);
    tree.setFloat(paths::parse(path), v);
  }
  void select(int kind, int index, int span = 1) {
    set("ui/selectionKind", float(kind));
    set("ui/selectionIndex", float(index));
    set("ui/selectionSpan", float(span));
  }
  std::string selected() { return navText(readSelection(tree)); }
  void effects(int target, int n) {
    tree.setFloat(schema::effectCountPath(target), float(n));
    for (int i = 0; i < n; ++i) schema::declareEffectSlot(tree, target * 8 + i);
  }
  // Preview side removed: the grid works on bank 0.
  void closePreview() { tree.root.child(keys::compositor().key)->child(keys::decks().key)->child(keys::index(0))->removeKey(Path{keys::preview()}); }
};

TEST(SelectionLabel, EveryKind) {
  const std::pair<Selection, const char*> cases[] = {
      {{0, 2 * (128 + 16 + 3) + 1, 1}, "Deck 2 \u00b7 L4 Mask (preview)"},
      {{0, 0, 1}, "Deck 1 \u00b7 L1 Content"},
      {{1, 16 + 2, 1}, "Deck 2 \u00b7 L3 Layer"},
      {{2, 128 + 5, 1}, "Deck 1 \u00b7 L6 FX (preview)"},
      {{3, 8 + 7, 1}, "Deck 8 \u00b7 Master (preview)"},
      {{4, (3 * 17 + 0) * 8 + 2, 1}, "Deck 2 \u00b7 Layer 2 Effect 3"},
      {{4, 776 * 8, 3}, "Deck 1 \u00b7 Master FX Effects 1\u20133 (preview)"},
      {{5, 0, 1}, "Workbench"},
      {{9, 0, 1}, "Deck 1 \u00b7 "},
  };
  for (const auto& [s, label] : cases) EXPECT_EQ(deck::selectionLabel(s), label) << navText(s);
}

TEST_F(SelectionNavFixture, MovesOverTheGrid) {
  closePreview();
  // Rows: 0 master, 1 layer 2 (top), 2 layer 1, 3 layer 0.
  effects(3 * 2, 3);  // layer 2's content rack holds three effects
  struct Case {
    Selection from;
    deck::NavDir dir;
    const char* to;
  } cases[] = {
      {{3, 0, 1}, deck::NavDir::left, "3:0"},
      {{3, 0, 1}, deck::NavDir::right, "3:0"},
      {{3, 0, 1}, deck::NavDir::up, "3:0"},
      {{3, 0, 1}, deck::NavDir::down, "0:4"},
      {{0, 4, 1}, deck::NavDir::right, "0:5"},
      {{0, 5, 1}, deck::NavDir::right, "1:2"},
      {{1, 2, 1}, deck::NavDir::right, "2:2"},
      {{2, 2, 1}, deck::NavDir::right, "2:2"},
      {{0, 4, 1}, deck::NavDir::left, "0:4"},
      {{0, 4, 1}, deck::NavDir::down, "0:2"},
      {{0, 0, 1}, deck::NavDir::down, "0:0"},
      {{0, 4, 1}, deck::NavDir::up, "3:0"},
      {{0, 4, 1}, deck::NavDir::in, "4:48"},
      {{0, 2, 1}, deck::NavDir::in, "0:2"},
      {{4, 48, 2}, deck::NavDir::down, "4:50"},
      {{4, 50, 1}, deck::NavDir::down, "4:50"},
      {{4, 49, 1}, deck::NavDir::up, "4:48"},
      {{4, 48, 1}, deck::NavDir::up, "4:48"},
      {{4, 49, 1}, deck::NavDir::out, "0:4"},
      {{4, 49, 1}, deck::NavDir::left, "4:49"},
      {{0, 64, 1}, deck::NavDir::up, "0:4"},   // another deck: row 1's content
      {{5, 0, 1}, deck::NavDir::down, "0:4"},  // the workbench too
  };
  for (const Case& c : cases) {
    std::uint8_t column = 0;
    EXPECT_EQ(navText(deck::navigateSelection(tree, c.from, c.dir, 0, column)), c.to)
        << navText(c.from) << " dir " << int(c.dir);
  }
}

TEST_F(SelectionNavFixture, TheRememberedColumnAndTheDeckModes) {
  closePreview();
  std::uint8_t column = 0;
  Selection s{0, 5, 1};  // row 1, mask
  s = deck::navigateSelection(tree, s, deck::NavDir::up, 0, column);
  EXPECT_EQ(navText(s), "3:0");
  EXPECT_EQ(navText(deck::navigateSelection(tree, s, deck::NavDir::down, 0, column)), "0:5");
  set("compositor/decks/0/masks", 0.f);  // masks gone: the content column
  EXPECT_EQ(navText(deck::navigateSelection(tree, s, deck::NavDir::down, 0, column)), "0:4");
  set("compositor/decks/0/mode", 1.f);  // Routing: content and effect rack only
  EXPECT_EQ(navText(deck::navigateSelection(tree, {0, 4, 1}, deck::NavDir::right, 0, column)), "2:2");
  // A deck without layers, or none active, leads nowhere.
  EXPECT_EQ(navText(deck::navigateSelection(tree, {0, 4, 1}, deck::NavDir::down, 3, column)), "0:4");
  EXPECT_EQ(navText(deck::navigateSelection(tree, {0, 4, 1}, deck::NavDir::down, -1, column)), "0:4");
}

TEST_F(SelectionNavFixture, AnOnAirSelectionMovesIntoThePreviewBank) {
  std::uint8_t column = 0;
  EXPECT_EQ(navText(deck::navigateSelection(tree, {0, 3, 1}, deck::NavDir::left, 0, column)), "0:259");
  EXPECT_EQ(navText(deck::navigateSelection(tree, {3, 0, 1}, deck::NavDir::up, 0, column)), "3:8");
}

TEST_F(SelectionNavFixture, RepairsKeepTheSelectionOnSomethingThatExists) {
  struct Case {
    const char* name;
    Selection from;
    std::string to;
  } cases[] = {
      {"an existing content", {0, 2, 1}, "0:2"},
      {"a layer gone", {1, 9, 1}, "0:0"},
      {"another deck without layers", {0, 5 * 32, 1}, "0:0"},
      {"a preview layer gone maps to bank 0", {1, 128 + 2, 1}, "1:2"},
      {"a preview master", {3, 8, 1}, "3:0"},
      {"an effect of the preview layer", {4, (3 * 129 + 1) * 8 + 4, 1}, "4:" + std::to_string((3 * 1 + 1) * 8 + 4)},
      {"the workbench with nothing loaded", {5, 0, 1}, "0:0"},
  };
  for (const Case& c : cases) {
    SetUp();
    closePreview();
    select(c.from.kind, c.from.index);
    deck::repairSelection(tree);
    EXPECT_EQ(selected(), c.to) << c.name;
  }
  SetUp();
  set("compositor/decks/0/mode", 2.f);  // a Grid deck has no masks
  select(0, 3);
  EXPECT_TRUE(deck::repairSelection(tree));
  EXPECT_EQ(selected(), "0:2");
  set("compositor/decks/0/fx", 0.f);
  select(2, 1);
  deck::repairSelection(tree);
  EXPECT_EQ(selected(), "1:1");
}

TEST_F(SelectionNavFixture, TheActiveDeckFollowsTheSelection) {
  set("compositor/decks/4/live", 1.f);
  schema::declareDeck(tree, 4, 2);
  set("compositor/activeDeck", 0.f);
  std::int32_t last = -1;
  select(0, 4 * 32);
  deck::followSelection(tree, last);  // the first selection is only remembered
  EXPECT_EQ(tree.findProp(schema::activeDeckPath())->fval, 0.f);
  select(0, 2);
  deck::followSelection(tree, last);
  EXPECT_EQ(tree.findProp(schema::activeDeckPath())->fval, 0.f);
  select(1, 4 * 16 + 1);
  deck::followSelection(tree, last);
  EXPECT_EQ(tree.findProp(schema::activeDeckPath())->fval, 4.f);
  set("compositor/activeDeck", 6.f);  // no layers there
  deck::followSelection(tree, last);
  EXPECT_EQ(tree.findProp(schema::activeDeckPath())->fval, 0.f);
}

TEST(SelectionCommands, QueuedMovesApplyInOrderWithTheBoundActiveDeck) {
  test::ServicesRig rig;
  ASSERT_TRUE(rig.start([](StateTree& t) {
    schema::declareUiLayout(t);
    for (int d : {0, 7}) {
      t.ensureProp(paths::parse("compositor/decks/" + std::to_string(d) + "/live"), PropType::Bool);
      t.setFloat(paths::parse("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
      schema::declareDeck(t, d, 4);
      t.root.child(keys::compositor().key)->child(keys::decks().key)->child(keys::index(d))->removeKey(Path{keys::preview()});
    }
  }));
  auto fire = [&](const char* name, int times) {
    for (int i = 0; i < times; ++i) rig.tree.fire(paths::parse(std::string("ui/select/commands/") + name));
  };
  rig.runPhases({phaseCommands, phaseStructure});
  // The active deck bound to a control at 9.4 reads as deck 8.
  const Path knob = paths::parse("controls/knob");
  rig.tree.ensureProp(knob, PropType::Float);
  rig.tree.findProp(knob)->minValue = -10.f, rig.tree.findProp(knob)->maxValue = 10.f;
  rig.tree.setFloat(knob, 9.4f);
  Property* active = rig.tree.findProp(schema::activeDeckPath());
  active->minValue = -10.f, active->maxValue = 10.f;
  rig.tree.bindAs(schema::activeDeckPath(), PathId::of(knob), BindClass::Value);
  rig.tree.findProp(schema::activeDeckPath())->bindMin = -10.f;
  rig.tree.findProp(schema::activeDeckPath())->bindMax = 10.f;
  rig.tree.setFloat(schema::uiSelectionKindPath(), 3.f);
  rig.tree.setFloat(schema::uiSelectionIndexPath(), 7.f);
  rig.runPhases({phaseCommands, phaseStructure});
  fire("down", 3);
  rig.runPhases({phaseCommands, phaseStructure});
  EXPECT_EQ(navText(readSelection(rig.tree)), "0:" + std::to_string(2 * (7 * 16 + 1)));  // rows: 3, 2, 1
  // Without the index readout the queue is dropped, not carried on.
  fire("up", 1);
  rig.tree.root.child(keys::ui().key)->removeKey(Path{Seg(keys::intern("selectionIndex"))});
  rig.runPhases({phaseCommands, phaseStructure});
  schema::declareUiLayout(rig.tree);
  rig.tree.setFloat(schema::uiSelectionIndexPath(), 2.f * (7 * 16 + 1));
  rig.runPhases({phaseCommands, phaseStructure});
  EXPECT_EQ(navText(readSelection(rig.tree)), "0:" + std::to_string(2 * (7 * 16 + 1)));
}

TEST_F(SelectionNavFixture, AnEffectSelectionIsKeptOnASlotThatExists) {
  effects(3 * 1, 3);          // deck 0 layer 1 content, on air
  effects(3 * (128 + 1), 1);  // its preview twin
  struct Case {
    const char* name;
    Selection from;
    const char* to;
  } cases[] = {
      {"span clamped to the room", {4, 3 * 8 + 1, 5}, "4:25x2"},
      {"span 0 becomes 1", {4, 3 * 8 + 1, 0}, "4:25"},
      {"a gone preview slot takes its on-air twin", {4, 3 * 129 * 8 + 2, 1}, "4:26"},
      {"a stack of a gone layer: its content", {4, (3 * 2 + 1) * 8 + 0, 1}, "0:5"},
      {"a whole-layer stack: the layer", {4, (3 * 2 + 2) * 8 + 0, 1}, "1:2"},
      {"a master slot not there: the master", {4, 768 * 8 + 3, 1}, "3:0"},
      {"a layer gone: the deck's first layer", {4, (3 * 9) * 8, 1}, "0:0"},
      {"another kind is left alone", {1, 7, 1}, "1:7"},
  };
  for (const Case& c : cases) {
    select(c.from.kind, c.from.index, c.from.span);
    effects::keepSelection(tree);
    const Property* span = tree.findProp(schema::uiSelectionSpanPath());
    const Selection s = readSelection(tree);
    const int kept = schema::roundedValue(span->fval);
    EXPECT_EQ(std::to_string(s.kind) + ":" + std::to_string(s.index) + (kept != 1 ? "x" + std::to_string(kept) : ""),
              c.to)
        << c.name;
  }
}

}  // namespace
}  // namespace ovrak
