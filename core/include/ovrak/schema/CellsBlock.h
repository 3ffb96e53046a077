#pragma once
// A rectangular block of grid cells (the clipboard form of copied cells), its
// JSON form, and the plan of laying it onto a Grid deck with the sentence that
// words the outcome. Value types; any thread. JSON users only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/GridAxes.h"
#include "ovrak/schema/GridCellRef.h"

namespace ovrak::schema {

struct CellsBlock {
  struct Cell {
    std::int32_t row = 0;
    std::int32_t column = 0;
    Json node;        // filled slot content named "content"; null = an empty cell
    Json modulators;  // null when none; never set without node
    Json thumb;
  };

  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<Cell> cells;  // by row, then column; each position once
  Json row;                 // one row's layer settings; null when none

  static std::optional<CellsBlock> fromJson(const Json& value);
  Json toJson() const;
  // A copied layer slot {"role": 0, "node": {...}} as a 1 x 1 block.
  static std::optional<CellsBlock> fromSlotDoc(const Json& value);
};

// Card id -> that card's content document, or nothing.
using ColumnLookup = std::function<std::optional<Json>(std::int32_t cardId)>;
// (card id, layer slot) -> the cell's thumbnail.
using ThumbLookup = std::function<Json(std::int32_t cardId, std::int32_t slot)>;

CellsBlock blockFromCells(const GridAxes& axes, const std::vector<GridCellRef>& selection, bool wholeRectangle,
                          const ColumnLookup& columnLookup, const ThumbLookup& thumbLookup);

// {"role": 0, "node": the first filled cell's content (or the empty slot content)}.
std::optional<Json> slotClipFromBlock(const CellsBlock& block, Json* modulators = nullptr);

struct PastePlan {
  struct Entry {
    GridCellRef target;
    const CellsBlock::Cell* cell = nullptr;  // into the planned block; valid while it lives
  };
  std::vector<Entry> entries;
  std::int32_t pasted = 0;
  std::int32_t cleared = 0;
  std::int32_t didNotFit = 0;
  bool anchorMissing = false;
};

PastePlan planPaste(const GridAxes& axes, const CellsBlock& block, GridCellRef anchor);
std::string describePaste(const PastePlan& plan);
// "1 cell", "0 cells", "3 cells".
std::string cellCount(int n);

}  // namespace ovrak::schema
