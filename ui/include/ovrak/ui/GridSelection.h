#pragma once
// The cells a Grid deck window has selected, as a value: every operation takes
// the grid's axes as drawn this frame and returns a new selection. Main
// thread; changes nothing in the tree.
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/schema/GridAxes.h"
#include "ovrak/schema/GridCellRef.h"

namespace ovrak {
class UiTree;
}

namespace ovrak::ui {

struct ControlCtx;

struct GridSelection {
  std::vector<schema::GridCellRef> cells;  // sorted, without repeats
  schema::GridCellRef anchor = schema::GridCellRef::none();
  schema::GridCellRef cursor = schema::GridCellRef::none();
  bool block = true;  // made in one step (or empty); false after a toggle that left cells
  friend bool operator==(const GridSelection&, const GridSelection&) = default;
};

GridSelection gridSelectCell(schema::GridCellRef cell);
GridSelection gridSelectRange(const schema::GridAxes& axes, schema::GridCellRef from, schema::GridCellRef to);
GridSelection gridSelectAll(const schema::GridAxes& axes);
GridSelection gridSelectRow(const schema::GridAxes& axes, int slot);
GridSelection gridSelectColumn(const schema::GridAxes& axes, int columnId);
GridSelection gridExtendTo(const GridSelection& sel, const schema::GridAxes& axes, schema::GridCellRef cell);
GridSelection gridToggleCell(const GridSelection& sel, schema::GridCellRef cell);
schema::GridCellRef gridOffsetCell(const schema::GridAxes& axes, schema::GridCellRef cell, int rowStep, int columnStep);
GridSelection gridMoveBy(const GridSelection& sel, const schema::GridAxes& axes, int rowStep, int columnStep);
GridSelection gridExtendBy(const GridSelection& sel, const schema::GridAxes& axes, int rowStep, int columnStep);
GridSelection gridRevalidate(const GridSelection& sel, const schema::GridAxes& axes);
schema::GridCellRef gridTopLeft(const GridSelection& sel, const schema::GridAxes& axes);
bool gridSelectionContains(const GridSelection& sel, schema::GridCellRef cell);
std::string gridSelectionText(const GridSelection& sel);

// Outlines the item just drawn as a drop target.
void dropOutline();
// Replaces `value` with the driven value, rounded, while the path is driven.
void drivenInt(ControlCtx& ctx, UiTree& tree, const Path& path, int& value);

}  // namespace ovrak::ui
