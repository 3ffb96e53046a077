#pragma once
// The rows (occupied main-side layer slots, highest first) and columns (card
// ids in list order) of a Grid deck, and the 8 x 8 pad window over them.
// Built from the tree at the call, never cached; a value type, any thread
// that keeps the tree unchanged while building.
#include <cstdint>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/schema/GridCellRef.h"

namespace ovrak {
class StateTree;

namespace cards {
// compositor/decks/<d>/cards/grid, or compositor/active/cards/grid for any
// deck outside 0..7; built once per deck.
const Path& gridPadsPath(int deck);
// The key under the grid pads node; parked in the scratch slot.
const Path& gridPadsKeyPath(int deck, Seg key);
}  // namespace cards

namespace schema {

// Row index and column index of the pad window's top-left cell.
struct GridOffset {
  std::int32_t rowOffset = 0;
  std::int32_t columnOffset = 0;
  friend bool operator==(const GridOffset&, const GridOffset&) = default;
};

inline constexpr int kGridWindow = 8;

GridOffset clampGridOffset(GridOffset offset, int rowCount, int columnCount);
// Moves the window by whole pages of 8, stopping at the edges.
GridOffset scrollGridWindow(GridOffset offset, int rowCount, int columnCount, int rowPages, int columnPages);
// The deck's stored offsets, unclamped; (0, 0) for decks outside 0..7.
GridOffset gridOffset(const StateTree& tree, int deck);

struct GridAxes {
  GridAxes() = default;
  GridAxes(const StateTree& tree, int deck);
  // Reads the axes again in place, keeping the lists' storage.
  void refill(const StateTree& tree, int deck);

  std::vector<std::int32_t> rows;     // layer slots, highest first
  std::vector<std::int32_t> columns;  // card ids in list order

  int rowOf(int slot) const;
  int columnOf(int cardId) const;
  GridCellRef cellAt(int rowIndex, int columnIndex) const;
  GridOffset clampOffset(GridOffset offset) const;
  GridCellRef cellUnderPad(GridOffset offset, int padRow, int padColumn) const;
  int rowUnderPad(GridOffset offset, int padRow) const;
  int columnUnderPad(GridOffset offset, int padColumn) const;
  bool padOfCell(GridOffset offset, GridCellRef cell, int& padRow, int& padColumn) const;
};

}  // namespace schema
}  // namespace ovrak
