#include "ovrak/ui/GridSelection.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {

using schema::GridAxes;
using schema::GridCellRef;

namespace {

bool gsOnGrid(const GridAxes& axes, GridCellRef c) {
  return !c.isEmpty() && axes.rowOf(c.slot) >= 0 && axes.columnOf(c.column) >= 0;
}

bool gsHasAxes(const GridAxes& axes) { return !axes.rows.empty() && !axes.columns.empty(); }

void gsNormalise(std::vector<GridCellRef>& cells) {
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
}

// Keeps anchor or cursor while it is set, wanted and selected; else the first cell.
GridCellRef gsKeepOrFirst(const GridSelection& sel, GridCellRef c, bool wanted) {
  if (wanted && !c.isEmpty() && gridSelectionContains(sel, c)) return c;
  return sel.cells.empty() ? GridCellRef::none() : sel.cells.front();
}

}  // namespace

GridSelection gridSelectCell(GridCellRef cell) {
  GridSelection s;
  if (cell.slot < 0 || cell.column < 0) return s;
  s.cells = {cell};
  s.anchor = s.cursor = cell;
  return s;
}

GridSelection gridSelectRange(const GridAxes& axes, GridCellRef from, GridCellRef to) {
  GridSelection s;
  const int r0 = axes.rowOf(from.slot), c0 = axes.columnOf(from.column);
  const int r1 = axes.rowOf(to.slot), c1 = axes.columnOf(to.column);
  if (from.isEmpty() || to.isEmpty() || r0 < 0 || c0 < 0 || r1 < 0 || c1 < 0) return s;
  for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
    for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c) s.cells.push_back(axes.cellAt(r, c));
  gsNormalise(s.cells);
  if (!s.cells.empty()) {
    s.anchor = from;
    s.cursor = to;
  }
  return s;
}

GridSelection gridSelectAll(const GridAxes& axes) {
  if (!gsHasAxes(axes)) return {};
  return gridSelectRange(axes, axes.cellAt(0, 0), axes.cellAt(int(axes.rows.size()) - 1, int(axes.columns.size()) - 1));
}

GridSelection gridSelectRow(const GridAxes& axes, int slot) {
  const int r = axes.rowOf(slot);
  if (r < 0 || axes.columns.empty()) return {};
  return gridSelectRange(axes, axes.cellAt(r, 0), axes.cellAt(r, int(axes.columns.size()) - 1));
}

GridSelection gridSelectColumn(const GridAxes& axes, int columnId) {
  const int c = axes.columnOf(columnId);
  if (c < 0 || axes.rows.empty()) return {};
  return gridSelectRange(axes, axes.cellAt(0, c), axes.cellAt(int(axes.rows.size()) - 1, c));
}

GridSelection gridExtendTo(const GridSelection& sel, const GridAxes& axes, GridCellRef cell) {
  if (!gsOnGrid(axes, cell)) return sel;
  if (gsOnGrid(axes, sel.anchor)) return gridSelectRange(axes, sel.anchor, cell);
  return gridSelectCell(cell);
}

GridSelection gridToggleCell(const GridSelection& sel, GridCellRef cell) {
  if (cell.slot < 0 || cell.column < 0) return sel;
  GridSelection s = sel;
  const auto it = std::lower_bound(s.cells.begin(), s.cells.end(), cell);
  if (it != s.cells.end() && *it == cell) {
    s.cells.erase(it);
    s.anchor = gsKeepOrFirst(s, sel.anchor, true);
    s.cursor = gsKeepOrFirst(s, sel.cursor, true);
  } else {
    s.cells.insert(it, cell);
    s.anchor = s.cursor = cell;
  }
  s.block = s.cells.empty();
  return s;
}

GridCellRef gridOffsetCell(const GridAxes& axes, GridCellRef cell, int rowStep, int columnStep) {
  if (!gsHasAxes(axes)) return GridCellRef::none();
  const int r = std::clamp(axes.rowOf(cell.slot) + rowStep, 0, int(axes.rows.size()) - 1);
  const int c = std::clamp(axes.columnOf(cell.column) + columnStep, 0, int(axes.columns.size()) - 1);
  return axes.cellAt(r, c);
}

GridSelection gridMoveBy(const GridSelection& sel, const GridAxes& axes, int rowStep, int columnStep) {
  if (!gsHasAxes(axes)) return {};
  const GridCellRef from = gsOnGrid(axes, sel.cursor) ? sel.cursor : sel.anchor;
  if (!gsOnGrid(axes, from)) return gridSelectCell(axes.cellAt(0, 0));
  return gridSelectCell(gridOffsetCell(axes, from, rowStep, columnStep));
}

GridSelection gridExtendBy(const GridSelection& sel, const GridAxes& axes, int rowStep, int columnStep) {
  if (!gsHasAxes(axes)) return {};
  if (!gsOnGrid(axes, sel.anchor)) return gridMoveBy(sel, axes, rowStep, columnStep);
  const GridCellRef from = gsOnGrid(axes, sel.cursor) ? sel.cursor : sel.anchor;
  return gridSelectRange(axes, sel.anchor, gridOffsetCell(axes, from, rowStep, columnStep));
}

GridSelection gridRevalidate(const GridSelection& sel, const GridAxes& axes) {
  GridSelection s;
  s.block = sel.block;
  for (const GridCellRef& c : sel.cells)
    if (gsOnGrid(axes, c)) s.cells.push_back(c);
  gsNormalise(s.cells);
  s.anchor = gsKeepOrFirst(s, sel.anchor, gsOnGrid(axes, sel.anchor));
  s.cursor = gsKeepOrFirst(s, sel.cursor, gsOnGrid(axes, sel.cursor));
  return s;
}

GridCellRef gridTopLeft(const GridSelection& sel, const GridAxes& axes) {
  int row = -1, column = -1;
  for (const GridCellRef& c : sel.cells) {
    if (!gsOnGrid(axes, c)) continue;
    const int r = axes.rowOf(c.slot), k = axes.columnOf(c.column);
    row = row < 0 ? r : std::min(row, r);
    column = column < 0 ? k : std::min(column, k);
  }
  if (row < 0) return GridCellRef::none();
  return axes.cellAt(row, column);
}

bool gridSelectionContains(const GridSelection& sel, GridCellRef cell) {
  return std::binary_search(sel.cells.begin(), sel.cells.end(), cell);
}

std::string gridSelectionText(const GridSelection& sel) { return schema::cellsListText(sel.cells); }

void dropOutline() {
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), packColor(228, 228, 231), 0.f,
                                      0, std::max(1.f, std::floor(2.f * scale())));
}

void drivenInt(ControlCtx& ctx, UiTree& tree, const Path& path, int& value) {
  if (!tree.tree().findProp(path)) return;
  const BindState& bs = bindStateFor(ctx, tree, path);
  if (bs.driven) value = schema::roundedValue(bs.value);
}

}  // namespace ovrak::ui
