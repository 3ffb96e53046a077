#include <gtest/gtest.h>

#include <vector>

#include "GridFixture.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/schema/DeckPathKinds.h"
#include "ovrak/schema/GridAxes.h"

namespace ovrak::schema {
namespace {

using namespace gridfix;
using Ints = std::vector<std::int32_t>;

StateTree gridTree() {
  StateTree t;
  liveDeck(t, 2, {0, 3, 7});
  addCard(t, 2, 0, 10.f);
  addCard(t, 2, 1, -1.f);  // no "id": no column
  addCard(t, 2, 2, 4.5f);
  addCard(t, 2, 3, -4.5f);
  return t;
}

TEST(GridAxes, RowsHighestFirstAndColumnsById) {
  const StateTree t = gridTree();
  const GridAxes a(t, 2);
  EXPECT_EQ(a.rows, (Ints{7, 3, 0}));
  EXPECT_EQ(a.columns, (Ints{10, 5, -5}));
  EXPECT_EQ(a.rowOf(3), 1);
  EXPECT_EQ(a.rowOf(5), -1);
  EXPECT_EQ(a.columnOf(5), 1);
  EXPECT_EQ(a.cellAt(0, 1), (GridCellRef{7, 5}));
  EXPECT_TRUE(a.cellAt(3, 0).isEmpty());
  EXPECT_TRUE(a.cellAt(0, -1).isEmpty());
}

TEST(GridAxes, DecksOutOfRangeOrNotLiveAreEmpty) {
  StateTree t = gridTree();
  for (int d : {8, -1, 3}) {
    const GridAxes a(t, d);
    EXPECT_TRUE(a.rows.empty() && a.columns.empty()) << d;
    EXPECT_EQ(a.rowUnderPad({}, 0), -1);
    EXPECT_EQ(a.columnUnderPad({}, 0), -1);
    EXPECT_TRUE(a.cellUnderPad({}, 0, 0).isEmpty());
    int pr = 9, pc = 9;
    EXPECT_FALSE(a.padOfCell({}, {0, 10}, pr, pc));
    EXPECT_EQ(pr, 9);
  }
  setNum(t, "compositor/decks/2/live", 0.f);
  EXPECT_TRUE(GridAxes(t, 2).rows.empty());
}

TEST(GridAxes, ClampAndScroll) {
  struct Case {
    GridOffset in;
    int rows, cols;
    GridOffset out;
  };
  for (const Case& c : std::vector<Case>{{{3, 15}, 5, 20, {0, 12}},
                                         {{-2, -1}, 5, 20, {0, 0}},
                                         {{2, 0}, 9, 9, {1, 0}},
                                         {{2, 0}, 10, 3, {2, 0}}})
    EXPECT_EQ(clampGridOffset(c.in, c.rows, c.cols), c.out) << c.in.rowOffset << "," << c.in.columnOffset;
  EXPECT_EQ(scrollGridWindow({0, 0}, 20, 30, 1, 1), (GridOffset{8, 8}));
  EXPECT_EQ(scrollGridWindow({8, 8}, 20, 30, 5, 1), (GridOffset{12, 16}));
  EXPECT_EQ(scrollGridWindow({8, 8}, 20, 30, -1, -9), (GridOffset{0, 0}));
  // Huge page counts saturate instead of overflowing.
  EXPECT_EQ(scrollGridWindow({0, 0}, 20, 30, 2147483647, -2147483647 - 1), (GridOffset{12, 0}));
}

TEST(GridAxes, PadsOverTheWindow) {
  GridAxes a;
  for (int i = 0; i < 10; ++i) a.rows.push_back(15 - i);
  a.columns = {100, 101, 102};
  EXPECT_TRUE(a.cellUnderPad({0, 0}, 8, 0).isEmpty());
  EXPECT_TRUE(a.cellUnderPad({0, 0}, 0, -1).isEmpty());
  EXPECT_EQ(a.cellUnderPad({2, 0}, 7, 0), (GridCellRef{a.rows[9], 100}));
  EXPECT_TRUE(a.cellUnderPad({0, 0}, 0, 3).isEmpty());
  EXPECT_EQ(a.rowUnderPad({2, 0}, 7), a.rows[9]);
  EXPECT_EQ(a.columnUnderPad({0, 5}, 2), 102);
  EXPECT_EQ(a.columnUnderPad({0, 0}, 3), -1);
  a.rows.pop_back();  // 9 rows: offset row 2 clamps to 1
  EXPECT_EQ(a.cellUnderPad({2, 0}, 7, 0), (GridCellRef{a.rows[8], 100}));
  int pr = -1, pc = -1;
  a.rows.push_back(6);
  EXPECT_FALSE(a.padOfCell({2, 0}, {a.rows[1], 100}, pr, pc));  // above the window
  EXPECT_FALSE(a.padOfCell({0, 0}, {a.rows[1], 999}, pr, pc));
  ASSERT_TRUE(a.padOfCell({2, 1}, {a.rows[9], 102}, pr, pc));
  EXPECT_EQ(pr, 7);
  EXPECT_EQ(pc, 2);  // three columns: the column offset clamps to 0
}

TEST(GridAxes, StoredOffsetIsReadUnclamped) {
  StateTree t;
  setNum(t, "compositor/decks/4/cards/grid/rowOffset", -3.5f);
  EXPECT_EQ(gridOffset(t, 4), (GridOffset{-4, 0}));
  setNum(t, "compositor/decks/4/cards/grid/columnOffset", 2.5f);
  EXPECT_EQ(gridOffset(t, 4), (GridOffset{-4, 3}));
  EXPECT_EQ(gridOffset(t, 8), (GridOffset{0, 0}));
  EXPECT_EQ(paths::toText(cards::gridPadsPath(-1)), "compositor/active/cards/grid");
}

TEST(DeckPathKinds, ClassifiesDeckPaths) {
  struct Case {
    const char* path;
    int kind;
    int deck;
  };
  for (const Case& c : std::vector<Case>{{"compositor/decks/3/preview/layers/2/content/params", 1, 3},
                                         {"compositor/decks/3/layers/2/blendMode", 2, 3},
                                         {"compositor/decks/3/master/fx", 3, 3},
                                         {"compositor/decks/6/preview/master/fx/0", 3, 6},
                                         {"compositor/decks/3/master", 0, -7},
                                         {"compositor/decks/3/layers/2", 0, -7},
                                         {"compositor/decks/3/layers", 0, -7},
                                         {"compositor/decks/3", 0, -7},
                                         {"compositor/decks/8/layers/0/content", 0, -7},
                                         {"compositor/decks/3/layers/16/content", 0, -7},
                                         {"compositor/decks/03/layers/1/content", 0, -7},
                                         {"outputs/decks/3/layers/1/content", 0, -7}}) {
    int deck = -7;
    EXPECT_EQ(classifyDeckPath(paths::parse(c.path), deck), c.kind) << c.path;
    EXPECT_EQ(deck, c.deck) << c.path;
  }
}

TEST(DeckPathKinds, MaskSourcesAndGridMasks) {
  EXPECT_EQ(maskSourceSlot(paths::parse("compositor/decks/1/layers/2/mask/plugin")), 37);
  EXPECT_EQ(maskSourceSlot(paths::parse("compositor/decks/1/layers/2/mask/deck")), 37);
  EXPECT_EQ(maskSourceSlot(paths::parse("compositor/decks/1/preview/layers/2/mask/plugin")), 2 * 146 + 1);
  EXPECT_EQ(maskSourceSlot(paths::parse("compositor/decks/1/layers/2/content/plugin")), -1);
  EXPECT_EQ(maskSourceSlot(paths::parse("compositor/decks/1/layers/2/mask/plugin/x")), -1);
  EXPECT_EQ(maskSourceSlot(paths::parse("compositor/decks/1/layers/2/mask")), -1);

  StateTree t;
  liveDeck(t, 0, {0, 1});
  liveDeck(t, 1, {0}, 0.f);
  EXPECT_TRUE(gridDeckMaskSlot(t, 1, true));
  EXPECT_FALSE(gridDeckMaskSlot(t, 1, false));
  EXPECT_FALSE(gridDeckMaskSlot(t, 512, true));
  EXPECT_FALSE(gridDeckMaskSlot(t, -1, true));
  EXPECT_FALSE(gridDeckMaskSlot(t, 2 * 16 + 1, true));  // deck 1 is a Layers deck
  EXPECT_TRUE(gridDeckMaskSlot(t, 2 * 128 + 1, true));   // deck 0's preview side
  EXPECT_FALSE(gridDeckMaskSlot(t, 2 * 144 + 1, true));  // deck 1's preview side
  // 300 is no layer slot; 130 lies on deck 0 (130 mod 128 = 2).
  EXPECT_TRUE(layerInMode2Deck(t, 300, 130));
  EXPECT_FALSE(layerInMode2Deck(t, 300, 16));
  EXPECT_FALSE(layerInMode2Deck(t, -1, 256));
}

}  // namespace
}  // namespace ovrak::schema
