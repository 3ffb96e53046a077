#pragma once
// Levels of a Grid deck's cells, rows and columns: 0 none, 1 empty, 2 stored,
// 3 missing, 4 previewed, 5 coming, 6 playing. Rebuilt from the tree and the
// cards' cell rows at each call; value types, any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/schema/CellRows.h"
#include "ovrak/schema/GridAxes.h"

namespace ovrak {
class StateTree;

namespace schema {

struct GridStatus {
  struct Layer {
    std::int32_t slot = 0;
    std::int32_t onAirColumn = -1;
    std::int32_t previewColumn = -1;
    bool taking = false;
    std::int32_t columnLevel = -1;
  };
  std::vector<Layer> layers;  // occupied main-side slots, ascending
  std::int32_t previewRow = -1;
  std::int32_t previewColumn = -1;
  std::int32_t previewId = -1;
};

struct GridLevels {
  std::vector<std::int32_t> rows;
  std::vector<std::int32_t> columns;
  std::vector<std::int32_t> cells;  // rows x columns, row-major
  std::vector<std::int32_t> rowLevels;
  std::vector<std::int32_t> columnLevels;

  int cellLevel(int rowIndex, int columnIndex) const;
  int rowLevel(int rowIndex) const;
  int columnLevel(int columnIndex) const;
};

GridStatus gridStatus(const StateTree& tree, int deck);
GridLevels gridLevels(const GridAxes& axes, const std::vector<std::vector<CellRow>>& cellRows,
                      const GridStatus& status);
int columnLevel(const GridStatus& status, int cardId, const std::vector<CellRow>& rows);
int levelCode(bool exists, bool empty, bool missing, bool previewed, bool coming, bool playing);
// One line per row by ascending slot: "<slot> <digit per column>".
std::string levelsText(const GridLevels& levels);

}  // namespace schema
}  // namespace ovrak
