// Cell blocks: the JSON form, the slot clipboard form and the cut from a grid.
#include "ovrak/schema/CellsBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace ovrak::schema {

namespace {

// A missing member reads 0, a number truncates toward zero, a boolean 0 or 1;
// any other type gives nothing (the caller refuses the block).
std::optional<std::int64_t> sizeMember(const Json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT32_MAX));
  if (it->is_number_integer()) return std::clamp<std::int64_t>(it->get<std::int64_t>(), INT32_MIN, INT32_MAX);
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!std::isfinite(d)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
  }
  return std::nullopt;
}

// An integer member (signed or unsigned) within int32, else nothing.
std::optional<std::int64_t> integerMember(const Json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const std::uint64_t u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT32_MAX) ? std::int64_t{INT32_MAX} + 1 : static_cast<std::int64_t>(u);
  }
  return it->get<std::int64_t>();
}

Json namedContent(const Json& node) {
  Json copy = node;
  copy["name"] = "content";
  return copy;
}

void sortCells(std::vector<CellsBlock::Cell>& cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const CellsBlock::Cell& a, const CellsBlock::Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
}

}  // namespace

std::optional<CellsBlock> CellsBlock::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto cells = value.find("cells");
  if (cells == value.end() || !cells->is_array()) return std::nullopt;
  const auto rows = sizeMember(value, "rows"), columns = sizeMember(value, "columns");
  if (!rows || !columns || *rows <= 0 || *columns <= 0) return std::nullopt;
  CellsBlock block;
  block.rows = static_cast<std::int32_t>(*rows);
  block.columns = static_cast<std::int32_t>(*columns);
  std::set<std::pair<std::int64_t, std::int64_t>> taken;
  for (const Json& e : *cells) {
    if (!e.is_object()) continue;
    const auto r = integerMember(e, "r"), c = integerMember(e, "c");
    if (!r || !c || *r < 0 || *c < 0 || *r >= *rows || *c >= *columns) continue;
    if (!taken.emplace(*r, *c).second) continue;
    Cell cell;
    cell.row = static_cast<std::int32_t>(*r);
    cell.column = static_cast<std::int32_t>(*c);
    if (const auto n = e.find("node"); n != e.end() && n->is_object() && contentIsFilled(*n)) {
      cell.node = namedContent(*n);
      if (const auto m = e.find("modulators"); m != e.end() && !isNullOrEmpty(*m)) cell.modulators = *m;
    }
    if (const auto t = e.find("thumb"); t != e.end()) cell.thumb = *t;
    block.cells.push_back(std::move(cell));
  }
  sortCells(block.cells);
  if (const auto r = value.find("row"); r != value.end() && !r->is_null()) block.row = *r;
  return block;
}

Json CellsBlock::toJson() const {
  Json list = Json::array();
  for (const Cell& cell : cells) {
    Json e = {{"r", cell.row}, {"c", cell.column}};
    if (!cell.node.is_null()) {
      e["node"] = cell.node;
      if (!isNullOrEmpty(cell.modulators)) e["modulators"] = cell.modulators;
    }
    if (!cell.thumb.is_null()) e["thumb"] = cell.thumb;
    list.push_back(std::move(e));
  }
  Json out = {{"rows", rows}, {"columns", columns}, {"cells", std::move(list)}};
  if (!row.is_null()) out["row"] = row;
  return out;
}

std::optional<CellsBlock> CellsBlock::fromSlotDoc(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto roleMember = value.find("role");
  std::optional<std::int64_t> role = -1;
  if (roleMember != value.end()) role = sizeMember(value, "role");
  if (!role || *role != 0) return std::nullopt;
  const auto node = value.find("node");
  if (node == value.end() || !node->is_object()) return std::nullopt;
  CellsBlock block;
  block.rows = 1;
  block.columns = 1;
  Cell cell;
  if (contentIsFilled(*node)) cell.node = namedContent(*node);
  block.cells.push_back(std::move(cell));
  return block;
}

CellsBlock blockFromCells(const GridAxes& axes, const std::vector<GridCellRef>& selection, bool wholeRectangle,
                          const ColumnLookup& columnLookup, const ThumbLookup& thumbLookup) {
  CellsBlock block;
  std::set<std::pair<int, int>> chosen;
  int r0 = std::numeric_limits<int>::max(), r1 = -1, c0 = std::numeric_limits<int>::max(), c1 = -1;
  for (const GridCellRef& ref : selection) {
    const int r = axes.rowOf(ref.slot), c = axes.columnOf(ref.column);
    if (r < 0 || c < 0) continue;
    chosen.emplace(r, c);
    r0 = std::min(r0, r);
    r1 = std::max(r1, r);
    c0 = std::min(c0, c);
    c1 = std::max(c1, c);
  }
  if (chosen.empty()) return block;
  block.rows = r1 - r0 + 1;
  block.columns = c1 - c0 + 1;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      if (!wholeRectangle && !chosen.contains({r, c})) continue;
      CellsBlock::Cell cell;
      cell.row = r - r0;
      cell.column = c - c0;
      const std::int32_t slot = axes.rows[static_cast<std::size_t>(r)];
      const std::int32_t card = axes.columns[static_cast<std::size_t>(c)];
      if (columnLookup)
        if (const std::optional<Json> doc = columnLookup(card)) {
          LayerDocs docs = layerContentOf(*doc, slot);
          cell.node = std::move(docs.doc);
          cell.modulators = std::move(docs.modulators);
        }
      if (!cell.node.is_null() && thumbLookup) cell.thumb = thumbLookup(card, slot);
      block.cells.push_back(std::move(cell));
    }
  return block;
}

std::optional<Json> slotClipFromBlock(const CellsBlock& block, Json* modulators) {
  if (block.cells.empty()) return std::nullopt;
  const CellsBlock::Cell* cell = &block.cells.front();
  for (const CellsBlock::Cell& c : block.cells)
    if (!c.node.is_null()) {
      cell = &c;
      break;
    }
  Json node = namedContent(cell->node.is_null() ? blankContent() : cell->node);
  if (modulators) *modulators = cell->modulators;
  return Json{{"role", 0}, {"node", std::move(node)}};
}

PastePlan planPaste(const GridAxes& axes, const CellsBlock& block, GridCellRef anchor) {
  PastePlan plan;
  const int r0 = axes.rowOf(anchor.slot), c0 = axes.columnOf(anchor.column);
  if (r0 < 0 || c0 < 0) {
    plan.anchorMissing = true;
    return plan;
  }
  const auto rowCount = static_cast<std::int64_t>(axes.rows.size());
  const auto columnCount = static_cast<std::int64_t>(axes.columns.size());
  for (const CellsBlock::Cell& cell : block.cells) {
    const std::int64_t i = std::int64_t{r0} + cell.row, j = std::int64_t{c0} + cell.column;
    if (i < 0 || j < 0 || i >= rowCount || j >= columnCount || axes.rows[static_cast<std::size_t>(i)] < 0 ||
        axes.columns[static_cast<std::size_t>(j)] < 0) {
      ++plan.didNotFit;
      continue;
    }
    plan.entries.push_back({{axes.rows[static_cast<std::size_t>(i)], axes.columns[static_cast<std::size_t>(j)]}, &cell});
    ++(cell.node.is_null() ? plan.cleared : plan.pasted);
  }
  return plan;
}

std::string cellCount(int n) { return std::to_string(n) + (n == 1 ? " cell" : " cells"); }

std::string describePaste(const PastePlan& plan) {
  if (plan.entries.empty()) return "Nothing to paste";
  std::string out;
  if (plan.pasted > 0) out = "Pasted " + cellCount(plan.pasted);
  if (plan.cleared > 0) {
    if (!out.empty())
      out += ", cleared " + std::to_string(plan.cleared);
    else
      out = "Cleared " + cellCount(plan.cleared);
  }
  if (plan.didNotFit > 0) out += "; " + std::to_string(plan.didNotFit) + " did not fit";
  return out;
}

}  // namespace ovrak::schema
