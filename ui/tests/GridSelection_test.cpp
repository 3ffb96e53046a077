// Grid cell selection as value logic: the Part's gestures over small grids.
#include <gtest/gtest.h>

#include "ovrak/ui/GridSelection.h"

namespace ovrak::ui {
namespace {

using schema::GridAxes;
using schema::GridCellRef;

// Rows are layer slots top first, columns card ids in order.
GridAxes gsAxes(std::vector<std::int32_t> rows, std::vector<std::int32_t> columns) {
  GridAxes a;
  a.rows = std::move(rows);
  a.columns = std::move(columns);
  return a;
}

constexpr GridCellRef gsCell(int slot, int column) { return GridCellRef{slot, column}; }

TEST(GridSelection, ClicksShiftClicksAndCtrlClicks) {
  const GridAxes axes = gsAxes({5, 3, 1}, {10, 11, 12, 13});
  // Shift+click with no anchor: the cell alone; a second one: the rectangle.
  GridSelection s = gridExtendTo(GridSelection{}, axes, gsCell(3, 11));
  EXPECT_EQ(s.cells, (std::vector<GridCellRef>{gsCell(3, 11)}));
  s = gridExtendTo(s, axes, gsCell(1, 13));
  EXPECT_EQ(gridSelectionText(s), "1:11,1:12,1:13,3:11,3:12,3:13");
  EXPECT_EQ(s.anchor, gsCell(3, 11));
  EXPECT_EQ(s.cursor, gsCell(1, 13));
  EXPECT_TRUE(s.block);
  // A cell off the grid leaves the selection as it is.
  EXPECT_EQ(gridExtendTo(s, axes, gsCell(2, 11)), s);
  // Ctrl+click on the only cell: empty with block; on another: added, anchor and cursor, no block.
  const GridSelection one = gridSelectCell(gsCell(5, 10));
  const GridSelection none = gridToggleCell(one, gsCell(5, 10));
  EXPECT_TRUE(none.cells.empty());
  EXPECT_TRUE(none.block);
  EXPECT_EQ(none.anchor, GridCellRef::none());
  const GridSelection two = gridToggleCell(one, gsCell(1, 12));
  EXPECT_EQ(two.cells, (std::vector<GridCellRef>{gsCell(1, 12), gsCell(5, 10)}));
  EXPECT_EQ(two.anchor, gsCell(1, 12));
  EXPECT_EQ(two.cursor, gsCell(1, 12));
  EXPECT_FALSE(two.block);
  EXPECT_TRUE(gridSelectionContains(two, gsCell(5, 10)));
  EXPECT_FALSE(gridSelectionContains(two, gsCell(5, 11)));
  EXPECT_EQ(gridToggleCell(two, gsCell(-1, 3)), two);
}

TEST(GridSelection, RowsColumnsAllAndArrowSteps) {
  const GridAxes axes = gsAxes({7, 2}, {4, 9, 6});
  EXPECT_EQ(gridSelectionText(gridSelectRow(axes, 2)), "2:4,2:6,2:9");
  EXPECT_EQ(gridSelectionText(gridSelectColumn(axes, 9)), "2:9,7:9");
  EXPECT_EQ(gridSelectAll(axes).cells.size(), 6u);
  EXPECT_TRUE(gridSelectRow(axes, 3).cells.empty());
  // Right on the last column stays there; from nothing a step lands on (0, 0).
  const GridSelection last = gridSelectCell(gsCell(7, 6));
  EXPECT_EQ(gridMoveBy(last, axes, 0, 1).cells, (std::vector<GridCellRef>{gsCell(7, 6)}));
  EXPECT_EQ(gridMoveBy(GridSelection{}, axes, 0, 1).cells, (std::vector<GridCellRef>{gsCell(7, 4)}));
  EXPECT_EQ(gridMoveBy(last, axes, 1, -1).cells, (std::vector<GridCellRef>{gsCell(2, 9)}));
  // Shift+arrow keeps the anchor and moves the far corner.
  const GridSelection rect = gridSelectRange(axes, gsCell(7, 4), gsCell(7, 9));
  const GridSelection grown = gridExtendBy(rect, axes, 1, 0);
  EXPECT_EQ(grown.anchor, gsCell(7, 4));
  EXPECT_EQ(grown.cursor, gsCell(2, 9));
  EXPECT_EQ(gridSelectionText(grown), "2:4,2:9,7:4,7:9");
  // An empty grid gives the empty selection to every step and range.
  const GridAxes empty = gsAxes({7, 2}, {});
  for (const GridSelection& s : {gridMoveBy(last, empty, 1, 0), gridExtendBy(rect, empty, 0, 1), gridSelectAll(empty),
                                 gridSelectRange(empty, gsCell(7, 4), gsCell(2, 4))})
    EXPECT_EQ(s, GridSelection{});
}

TEST(GridSelection, RevalidationAndThePasteCorner) {
  GridAxes axes = gsAxes({4, 2}, {1, 5, 8});
  GridSelection s = gridToggleCell(gridSelectCell(gsCell(2, 1)), gsCell(4, 5));  // anchor (4, 5)
  s = gridToggleCell(s, gsCell(2, 8));                                          // anchor (2, 8)
  // The column holding the anchor goes: the anchor moves to the first remaining cell.
  axes.columns = {1, 5};
  const GridSelection v = gridRevalidate(s, axes);
  EXPECT_EQ(v.cells, (std::vector<GridCellRef>{gsCell(2, 1), gsCell(4, 5)}));
  EXPECT_EQ(v.anchor, gsCell(2, 1));
  EXPECT_EQ(v.cursor, gsCell(2, 1));
  EXPECT_FALSE(v.block);
  // The corner of (row 2, column 5) and (row 4, column 1) is (row 2, column 1), though not selected.
  const GridAxes wide = gsAxes({9, 8, 7, 6, 5}, {20, 21, 22, 23, 24, 25});
  GridSelection corners = gridToggleCell(gridSelectCell(wide.cellAt(2, 5)), wide.cellAt(4, 1));
  EXPECT_EQ(gridTopLeft(corners, wide), wide.cellAt(2, 1));
  EXPECT_EQ(gridTopLeft(GridSelection{}, wide), GridCellRef::none());
}

TEST(GridSelection, CellsTextDropsRepeatsAndCellsOutOfRange) {
  GridSelection s;
  s.cells = {gsCell(3, 7), gsCell(0, 2), gsCell(3, 7), gsCell(16, 1), gsCell(2, -1), gsCell(15, 1000000)};
  EXPECT_EQ(gridSelectionText(s), "0:2,3:7,15:1000000");
  EXPECT_EQ(gridSelectionText(GridSelection{}), "");
}

}  // namespace
}  // namespace ovrak::ui
