#include <algorithm>

#include "ovrak/schema/GridCellRef.h"

namespace ovrak::schema {

std::string cellsListText(std::vector<GridCellRef> cells) {
  std::erase_if(cells, [](const GridCellRef& c) { return c.slot < 0 || c.slot > 15 || c.column < 0; });
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  std::string out;
  for (const GridCellRef& c : cells) {
    if (!out.empty()) out += ',';
    out += std::to_string(c.slot);
    out += ':';
    out += std::to_string(c.column);
  }
  return out;
}

}  // namespace ovrak::schema
