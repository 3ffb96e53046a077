#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ovrak::schema {

// One grid cell: a deck's layer slot (0..15, its row) and a card id (its column).
// A reference with a negative field names no cell.
struct GridCellRef {
  std::int32_t slot = 0;
  std::int32_t column = 0;
  static constexpr GridCellRef none() { return GridCellRef{-1, -1}; }
  constexpr bool isEmpty() const { return slot < 0 || column < 0; }
  friend bool operator==(const GridCellRef&, const GridCellRef&) = default;
  friend auto operator<=>(const GridCellRef&, const GridCellRef&) = default;
};

// The cells-list text of cell commands: the cells with row 0..15 and column 0
// or more, sorted and without repeats, each "<row>:<column>", joined by ",".
std::string cellsListText(std::vector<GridCellRef> cells);

}  // namespace ovrak::schema
