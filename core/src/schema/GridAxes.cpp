#include "ovrak/schema/GridAxes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {

namespace cards {

const Path& gridPadsPath(int deck) {
  static const std::array<Path, 9> table = [] {
    std::array<Path, 9> t;
    const KeyId compositor = keys::intern("compositor"), cardsKey = keys::intern("cards"),
                grid = keys::intern("grid");
    t[0] = {Seg(compositor), Seg(keys::intern("active")), Seg(cardsKey), Seg(grid)};
    for (int d = 0; d < 8; ++d)
      t[static_cast<std::size_t>(d + 1)] = {Seg(compositor), Seg(keys::intern("decks")), Seg(keys::index(d)),
                                            Seg(cardsKey), Seg(grid)};
    return t;
  }();
  const bool deckInRange = static_cast<unsigned>(deck) <= 7u;
  return table[deckInRange ? static_cast<std::size_t>(deck + 1) : 0];
}

const Path& gridPadsKeyPath(int deck, Seg key) { return paths::scratch(paths::withSeg(gridPadsPath(deck), key)); }

}  // namespace cards

namespace schema {

namespace {

struct GridKeys {
  KeyId id = keys::intern("id");
  KeyId rowOffset = keys::intern("rowOffset");
  KeyId columnOffset = keys::intern("columnOffset");
};
const GridKeys& gridKeys() {
  static const GridKeys k;
  return k;
}

std::int32_t upperBound(int count) { return count >= 9 ? count - kGridWindow : 0; }

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

int indexIn(const std::vector<std::int32_t>& list, int value) {
  const auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool inList(const std::vector<std::int32_t>& list, std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(list.size());
}

}  // namespace

GridOffset clampGridOffset(GridOffset offset, int rowCount, int columnCount) {
  offset.rowOffset = std::clamp(offset.rowOffset, 0, upperBound(rowCount));
  offset.columnOffset = std::clamp(offset.columnOffset, 0, upperBound(columnCount));
  return offset;
}

GridOffset scrollGridWindow(GridOffset offset, int rowCount, int columnCount, int rowPages, int columnPages) {
  const GridOffset c = clampGridOffset(offset, rowCount, columnCount);
  const GridOffset moved{saturate(std::int64_t{c.rowOffset} + std::int64_t{kGridWindow} * rowPages),
                         saturate(std::int64_t{c.columnOffset} + std::int64_t{kGridWindow} * columnPages)};
  return clampGridOffset(moved, rowCount, columnCount);
}

GridOffset gridOffset(const StateTree& tree, int deck) {
  GridOffset out;
  if (static_cast<unsigned>(deck) > 7u) return out;
  // Read per drawn frame: the offset paths are built once.
  static const std::array<std::array<Path, 2>, 8> offsetPaths = [] {
    std::array<std::array<Path, 2>, 8> t;
    for (int d = 0; d < 8; ++d) {
      t[static_cast<std::size_t>(d)][0] = paths::withSeg(cards::gridPadsPath(d), Seg(gridKeys().rowOffset));
      t[static_cast<std::size_t>(d)][1] = paths::withSeg(cards::gridPadsPath(d), Seg(gridKeys().columnOffset));
    }
    return t;
  }();
  const auto& p = offsetPaths[static_cast<std::size_t>(deck)];
  if (const Property* row = tree.findProp(p[0])) out.rowOffset = roundedValue(row->fval);
  if (const Property* column = tree.findProp(p[1])) out.columnOffset = roundedValue(column->fval);
  return out;
}

GridAxes::GridAxes(const StateTree& tree, int deck) { refill(tree, deck); }

void GridAxes::refill(const StateTree& tree, int deck) {
  rows.clear();
  columns.clear();
  if (static_cast<unsigned>(deck) > 7u || !deckHasLayers(tree, deck)) return;
  const LayerOrder order = mainLayerOrder(tree, deck);
  for (int i = order.count - 1; i >= 0; --i) rows.push_back(order.order[static_cast<std::size_t>(i)]);
  if (const StateNode* list = tree.findNode(cardsListPath(deck)))
    for (const auto& [key, card] : list->children)
      if (const Property* id = card.prop(gridKeys().id)) columns.push_back(roundedValue(id->fval));
}

int GridAxes::rowOf(int slot) const { return indexIn(rows, slot); }
int GridAxes::columnOf(int cardId) const { return indexIn(columns, cardId); }

GridCellRef GridAxes::cellAt(int rowIndex, int columnIndex) const {
  if (!inList(rows, rowIndex) || !inList(columns, columnIndex)) return GridCellRef::none();
  return {rows[static_cast<std::size_t>(rowIndex)], columns[static_cast<std::size_t>(columnIndex)]};
}

GridOffset GridAxes::clampOffset(GridOffset offset) const {
  return clampGridOffset(offset, static_cast<int>(rows.size()), static_cast<int>(columns.size()));
}

GridCellRef GridAxes::cellUnderPad(GridOffset offset, int padRow, int padColumn) const {
  if (static_cast<unsigned>(padRow) > 7u || static_cast<unsigned>(padColumn) > 7u) return GridCellRef::none();
  const GridOffset c = clampOffset(offset);
  const std::int64_t r = std::int64_t{c.rowOffset} + padRow, col = std::int64_t{c.columnOffset} + padColumn;
  if (!inList(rows, r) || !inList(columns, col)) return GridCellRef::none();
  return {rows[static_cast<std::size_t>(r)], columns[static_cast<std::size_t>(col)]};
}

int GridAxes::rowUnderPad(GridOffset offset, int padRow) const {
  if (static_cast<unsigned>(padRow) > 7u) return -1;
  const std::int64_t r = std::int64_t{clampOffset(offset).rowOffset} + padRow;
  return inList(rows, r) ? rows[static_cast<std::size_t>(r)] : -1;
}

int GridAxes::columnUnderPad(GridOffset offset, int padColumn) const {
  if (static_cast<unsigned>(padColumn) > 7u) return -1;
  const std::int64_t c = std::int64_t{clampOffset(offset).columnOffset} + padColumn;
  return inList(columns, c) ? columns[static_cast<std::size_t>(c)] : -1;
}

bool GridAxes::padOfCell(GridOffset offset, GridCellRef cell, int& padRow, int& padColumn) const {
  const int r = rowOf(cell.slot), c = columnOf(cell.column);
  if (r < 0 || c < 0) return false;
  const GridOffset o = clampOffset(offset);
  const int pr = r - o.rowOffset, pc = c - o.columnOffset;
  if (static_cast<unsigned>(pr) > 7u || static_cast<unsigned>(pc) > 7u) return false;
  padRow = pr;
  padColumn = pc;
  return true;
}

}  // namespace schema
}  // namespace ovrak
