#include "ovrak/schema/GridLevels.h"

#include <algorithm>
#include <numeric>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::schema {

namespace {

struct LevelKeys {
  Seg taking{keys::intern("taking")};
  Seg columnLevel{keys::intern("columnLevel")};
  Seg row{keys::intern("row")};
  Seg column{keys::intern("column")};
  Seg previewId{keys::intern("previewId")};
};
const LevelKeys& levelKeys() {
  static const LevelKeys k;
  return k;
}

std::int32_t readRounded(const StateTree& tree, PathView path, std::int32_t fallback) {
  const Property* p = tree.findProp(path);
  return p ? roundedValue(p->fval) : fallback;
}

bool inRange(std::size_t size, int index) { return index >= 0 && static_cast<std::size_t>(index) < size; }

}  // namespace

GridStatus gridStatus(const StateTree& tree, int deck) {
  GridStatus s;
  if (static_cast<unsigned>(deck) > 7u || !deckHasLayers(tree, deck)) return s;
  const LevelKeys& k = levelKeys();
  const LayerOrder order = mainLayerOrder(tree, deck);
  for (int i = 0; i < order.count; ++i) {
    GridStatus::Layer l;
    l.slot = order.order[static_cast<std::size_t>(i)];
    l.onAirColumn = readRounded(tree, slotColumnPath(deck * 16 + l.slot), -1);
    l.previewColumn = readRounded(tree, slotColumnPath(deck * 16 + l.slot + 128), -1);
    l.taking = readRounded(tree, cardsRowKeyPath(deck, l.slot, k.taking), 0) != 0;
    l.columnLevel = readRounded(tree, cardsRowKeyPath(deck, l.slot, k.columnLevel), -1);
    s.layers.push_back(l);
  }
  std::stable_sort(s.layers.begin(), s.layers.end(),
                   [](const GridStatus::Layer& a, const GridStatus::Layer& b) { return a.slot < b.slot; });
  s.previewRow = readRounded(tree, cardsPreviewCellKeyPath(deck, k.row), -1);
  s.previewColumn = readRounded(tree, cardsPreviewCellKeyPath(deck, k.column), -1);
  if (s.previewRow < 0 || s.previewColumn < 0) s.previewRow = s.previewColumn = -1;
  s.previewId = readRounded(tree, cardsKeyPath(deck, k.previewId), -1);
  return s;
}

int columnLevel(const GridStatus& status, int cardId, const std::vector<CellRow>& rows) {
  if (cardId < 0) return 0;
  int level = rows.empty() ? 1 : 2;
  if (std::any_of(rows.begin(), rows.end(), [](const CellRow& r) { return !r.available; })) level = 3;
  if (status.previewId >= 0 && status.previewId == cardId && level < 4) level = 4;
  for (const GridStatus::Layer& l : status.layers)
    if (l.taking && level < 5 && cardId == l.columnLevel) level = 5;
  if (!status.layers.empty() && status.layers.front().onAirColumn >= 0) {
    const int c = status.layers.front().onAirColumn;
    const bool all = std::all_of(status.layers.begin(), status.layers.end(),
                                 [c](const GridStatus::Layer& l) { return l.onAirColumn == c; });
    if (all && c == cardId && level < 6) level = 6;
  }
  return level;
}

GridLevels gridLevels(const GridAxes& axes, const std::vector<std::vector<CellRow>>& cellRows,
                      const GridStatus& status) {
  GridLevels g;
  g.rows = axes.rows;
  g.columns = axes.columns;
  const std::size_t nr = g.rows.size(), nc = g.columns.size();
  g.cells.assign(nr * nc, 0);
  g.rowLevels.assign(nr, nc == 0 ? 1 : 0);
  g.columnLevels.assign(nc, 0);
  static const std::vector<CellRow> none;
  for (std::size_t i = 0; i < nc; ++i) {
    const std::int32_t c = g.columns[i];
    const bool hasList = i < cellRows.size();
    const std::vector<CellRow>& rows = hasList ? cellRows[i] : none;
    g.columnLevels[i] = columnLevel(status, c, rows);
    for (std::size_t j = 0; j < nr; ++j) {
      const std::int32_t s = g.rows[j];
      int level = hasList ? cellRowState(rows, s) : 1;
      if (s < 0 || c < 0) {
        level = 0;
      } else {
        if ((s == status.previewRow && c == status.previewColumn) || (status.previewId >= 0 && status.previewId == c))
          level = 4;
        const auto l = std::find_if(status.layers.begin(), status.layers.end(),
                                    [s](const GridStatus::Layer& x) { return x.slot == s; });
        if (l != status.layers.end()) {
          if (l->taking && level < 5 && c == l->previewColumn) level = 5;
          if (level < 6 && c == l->onAirColumn) level = 6;
        }
      }
      g.cells[j * nc + i] = level;
      g.rowLevels[j] = std::max(g.rowLevels[j], level);
    }
  }
  return g;
}

int GridLevels::cellLevel(int rowIndex, int columnIndex) const {
  if (!inRange(rows.size(), rowIndex) || !inRange(columns.size(), columnIndex)) return 0;
  return cells[static_cast<std::size_t>(rowIndex) * columns.size() + static_cast<std::size_t>(columnIndex)];
}
int GridLevels::rowLevel(int rowIndex) const {
  return inRange(rowLevels.size(), rowIndex) ? rowLevels[static_cast<std::size_t>(rowIndex)] : 0;
}
int GridLevels::columnLevel(int columnIndex) const {
  return inRange(columnLevels.size(), columnIndex) ? columnLevels[static_cast<std::size_t>(columnIndex)] : 0;
}

int levelCode(bool exists, bool empty, bool missing, bool previewed, bool coming, bool playing) {
  if (!exists) return 0;
  if (playing) return 6;
  if (coming) return 5;
  if (previewed) return 4;
  if (empty) return 1;
  if (missing) return 3;
  return 2;
}

std::string levelsText(const GridLevels& levels) {
  std::vector<std::size_t> order(levels.rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return levels.rows[a] < levels.rows[b]; });
  std::string out;
  const std::size_t nc = levels.columns.size();
  for (std::size_t j : order) {
    out += std::to_string(levels.rows[j]);
    if (nc > 0) {
      out += ' ';
      for (std::size_t i = 0; i < nc; ++i) {
        const std::size_t at = j * nc + i;
        out += static_cast<char>('0' + (at < levels.cells.size() ? levels.cells[at] : 0));
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace ovrak::schema
