#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridFixture.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/GridLevels.h"

namespace ovrak::schema {
namespace {

using namespace gridfix;
using Ints = std::vector<std::int32_t>;
using Rows = std::vector<CellRow>;

Json filled(const std::string& plugin) {
  return Json{{"name", "content"}, {"props", {{{"name", "plugin"}, {"sval", plugin}}}}};
}

TEST(CellRows, FromCardDocument) {
  const Json doc = {{"layers",
                     {{"children",
                       {{{"name", "5"}, {"children", {filled("B")}}},
                        {{"name", "2"}, {"children", {filled("A")}}},
                        {{"name", "3"}, {"children", {filled("")}}}}}}}};
  const Rows plain = cellRowsOf(doc, {}, {{2, 9}, {5, -1}});
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].row, 2);
  EXPECT_EQ(plain[0].stamp, 9);
  EXPECT_EQ(plain[0].label, "A");
  EXPECT_TRUE(plain[0].available);
  EXPECT_EQ(plain[1].stamp, 0);
  CellQuestions q;
  q.available = [](const Json& c) { return pluginOf(c) != "B"; };
  q.label = [](const Json& c) { return "L\n" + pluginOf(c); };
  EXPECT_EQ(cellRowsText(doc, q, {}), "2 1 0 L A\n5 0 0 L B\n");
  EXPECT_EQ(cellRowsText(Json{{"blank", true}}, q, {}), "");
  EXPECT_TRUE(cellRowsOf(Json::array(), q, {}).empty());
}

TEST(CellRows, TextRoundTripAndMalformedLines) {
  const Rows rows{{16, true, 1, "no"}, {3, false, -4, "two\twords\r"}, {-1, true, 0, "neg"}, {7, true, 2, ""}};
  const std::string text = formatCellRows(rows);
  EXPECT_EQ(text, "3 0 0 two words \n7 1 2 \n");
  const Rows back = parseCellsText(text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].label, "two words ");
  EXPECT_EQ(back[1].label, "");

  const Rows parsed = parseCellsText(
      "5 1 1 first\r\n3 1 7\n3 1 -4 a b\n5 0 2 second\n9 2 1 x\n16 1 1 x\n4 1\n4  1 1 x\n\n8 1 x y\n2 0 3 lab el  \n");
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0].row, 2);
  EXPECT_EQ(parsed[0].label, "lab el  ");
  EXPECT_FALSE(parsed[0].available);
  EXPECT_EQ(parsed[1].row, 3);
  EXPECT_EQ(parsed[1].stamp, 7);
  EXPECT_EQ(parsed[1].label, "");
  EXPECT_EQ(parsed[2].row, 5);
  EXPECT_EQ(parsed[2].label, "first");
  EXPECT_EQ(parseCellsText("3 1 -4 a b")[0].stamp, 0);
  EXPECT_EQ(parseCellsText("3 1 -4 a b")[0].label, "a b");

  EXPECT_EQ(cellRowState(parsed, 4), 1);
  EXPECT_EQ(cellRowState(parsed, 3), 2);
  EXPECT_EQ(cellRowState(parsed, 2), 3);
}

struct Summary {
  std::int32_t cardId = 0;
  bool noCell = false;
  bool unavailable = false;
  int extra = 0;
};

TEST(CellRows, ColumnViewKeepsTheFirst256Columns) {
  const Rows a{{1, false, 0, ""}};
  const Rows b{{1, true, 0, ""}};
  Summary s;
  s.extra = 42;
  std::vector<CellColumn<Summary>> cols;
  for (int i = 0; i < 300; ++i) cols.push_back({i, i % 2 ? &a : &b, &s});
  cols[2].rows = nullptr;
  auto view = std::make_unique<ColumnView<Summary>>();
  rowColumnView(cols, 1, *view);
  EXPECT_EQ(view->count, 256u);
  EXPECT_EQ(view->entries[255].cardId, 255);
  EXPECT_EQ(view->entries[1].extra, 42);
  EXPECT_TRUE(view->entries[1].unavailable);
  EXPECT_FALSE(view->entries[0].unavailable || view->entries[0].noCell);
  EXPECT_TRUE(view->entries[2].noCell);
}

TEST(GridLevels, StatusFromTheTree) {
  StateTree t;
  liveDeck(t, 1, {4, 0});
  setNum(t, "compositor/decks/1/layers/0/column", 7.4f);
  setNum(t, "compositor/decks/1/preview/layers/4/column", 8.f);
  setNum(t, "compositor/decks/1/cards/rows/4/taking", 0.6f);
  setNum(t, "compositor/decks/1/cards/rows/4/columnLevel", 9.f);
  setNum(t, "compositor/decks/1/cards/previewCell/row", 3.f);
  setNum(t, "compositor/decks/1/cards/previewCell/column", -1.f);
  setNum(t, "compositor/decks/1/cards/previewId", 4.f);
  const GridStatus s = gridStatus(t, 1);
  ASSERT_EQ(s.layers.size(), 2u);
  EXPECT_EQ(s.layers[0].slot, 0);
  EXPECT_EQ(s.layers[0].onAirColumn, 7);
  EXPECT_FALSE(s.layers[0].taking);
  EXPECT_EQ(s.layers[1].previewColumn, 8);
  EXPECT_TRUE(s.layers[1].taking);
  EXPECT_EQ(s.layers[1].columnLevel, 9);
  EXPECT_EQ(s.previewRow, -1);
  EXPECT_EQ(s.previewColumn, -1);
  EXPECT_EQ(s.previewId, 4);
  EXPECT_TRUE(gridStatus(t, 8).layers.empty());
  EXPECT_EQ(gridStatus(t, 2).previewId, -1);
}

TEST(GridLevels, MatrixRules) {
  GridAxes axes;
  axes.rows = {7, 3};
  axes.columns = {7, 4, 9};
  GridStatus s;
  s.layers = {{3, 9, -1, false, -1}, {7, 9, 7, true, 4}};
  s.previewId = 4;
  const std::vector<Rows> rows{{{7, true, 0, ""}, {3, false, 0, ""}}, {}};
  const GridLevels g = gridLevels(axes, rows, s);
  EXPECT_EQ(g.cellLevel(0, 0), 5);  // taking, preview shows card 7
  EXPECT_EQ(g.cellLevel(1, 0), 3);  // missing
  EXPECT_EQ(g.cellLevel(0, 1), 4);  // preview card
  EXPECT_EQ(g.cellLevel(1, 2), 6);  // on air (no cell list: starts empty)
  EXPECT_EQ(g.cellLevel(2, 0), 0);
  EXPECT_EQ(g.rowLevel(0), 6);
  EXPECT_EQ(g.rowLevel(5), 0);
  EXPECT_EQ(g.columnLevel(0), 3);
  EXPECT_EQ(g.columnLevel(1), 5);  // taking layer's columnLevel names card 4
  EXPECT_EQ(g.columnLevel(2), 6);  // every layer shows card 9
  EXPECT_EQ(g.columnLevel(-1), 0);

  GridStatus both = s;
  both.layers[1].onAirColumn = 7;
  EXPECT_EQ(gridLevels(axes, rows, both).cellLevel(0, 0), 6);
  EXPECT_EQ(columnLevel(both, 9, {}), 1);  // layers disagree: no playing column
  EXPECT_EQ(columnLevel(s, -1, {}), 0);
  EXPECT_EQ(columnLevel(GridStatus{}, 3, {{1, true, 0, ""}, {2, false, 0, ""}, {3, true, 0, ""}}), 3);

  GridAxes noCards;
  noCards.rows = {5, 2, 1};
  const GridLevels empty = gridLevels(noCards, {}, GridStatus{});
  EXPECT_TRUE(empty.cells.empty());
  EXPECT_EQ(empty.rowLevels, (Ints{1, 1, 1}));
  EXPECT_EQ(levelsText(empty), "1\n2\n5\n");
  GridAxes negative;
  negative.rows = {-1};
  negative.columns = {3};
  EXPECT_EQ(gridLevels(negative, {}, GridStatus{}).cellLevel(0, 0), 0);
}

TEST(GridLevels, CodesAndText) {
  EXPECT_EQ(levelCode(true, true, false, false, false, false), 1);
  EXPECT_EQ(levelCode(true, true, false, false, false, true), 6);
  EXPECT_EQ(levelCode(false, true, true, true, true, true), 0);
  EXPECT_EQ(levelCode(true, false, true, false, false, false), 3);
  EXPECT_EQ(levelCode(true, false, false, false, true, false), 5);
  EXPECT_EQ(levelCode(true, false, false, true, false, false), 4);
  EXPECT_EQ(levelCode(true, false, false, false, false, false), 2);
  GridLevels g;
  g.rows = {7, 3};
  g.columns = {1, 2};
  g.cells = {6, 1, 2, 0};
  EXPECT_EQ(levelsText(g), "3 20\n7 61\n");
  EXPECT_EQ(levelsText(GridLevels{}), "");
}

}  // namespace
}  // namespace ovrak::schema
