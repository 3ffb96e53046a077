// Card cell rows: built from a card's document, written and read as text.
#include "ovrak/schema/CellRows.h"

#include <algorithm>
#include <map>

#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/LayerNumbers.h"

namespace ovrak::schema {

std::vector<CellRow> cellRowsOf(const Json& cardDoc, const CellQuestions& questions, const LayerNumbers& stamps) {
  std::vector<CellRow> out;
  if (!cardDoc.is_object() || isBlankCardContent(cardDoc)) return out;
  for (const auto& [index, layer] : childrenByIndex(layersNode(cardDoc))) {
    const LayerDocs docs = layerContentOf(cardDoc, index);
    if (docs.doc.is_null()) continue;
    CellRow row;
    row.row = index;
    row.available = questions.available ? questions.available(docs.doc) : true;
    const auto s = stamps.find(index);
    row.stamp = s != stamps.end() && s->second > 0 ? s->second : 0;
    row.label = questions.label ? questions.label(docs.doc) : pluginOf(docs.doc);
    out.push_back(std::move(row));
  }
  return out;
}

std::string formatCellRows(const std::vector<CellRow>& rows) {
  std::string out;
  for (const CellRow& r : rows) {
    if (r.row < 0 || r.row > 15) continue;
    std::string label = r.label;
    std::replace_if(label.begin(), label.end(), [](char c) { return c == '\n' || c == '\t' || c == '\r'; }, ' ');
    out += std::to_string(r.row);
    out += r.available ? " 1 " : " 0 ";
    out += std::to_string(std::max(r.stamp, 0));
    out += ' ';
    out += label;
    out += '\n';
  }
  return out;
}

std::string cellRowsText(const Json& cardDoc, const CellQuestions& questions, const LayerNumbers& stamps) {
  return formatCellRows(cellRowsOf(cardDoc, questions, stamps));
}

std::vector<CellRow> parseCellsText(std::string_view text) {
  std::map<std::int32_t, CellRow> byRow;
  for (std::string_view line : splitOn(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t b1 = line.find(' ');
    if (b1 == std::string_view::npos || b1 + 1 >= line.size()) continue;
    const std::size_t b2 = line.find(' ', b1 + 1);
    if (b2 == std::string_view::npos) continue;
    const std::size_t b3 = line.find(' ', b2 + 1);
    const std::string_view f1 = line.substr(0, b1), f2 = line.substr(b1 + 1, b2 - b1 - 1);
    const std::string_view f3 = line.substr(b2 + 1, b3 == std::string_view::npos ? std::string_view::npos : b3 - b2 - 1);
    const std::string_view label = b3 == std::string_view::npos ? std::string_view() : line.substr(b3 + 1);
    // parseDecimal trims blanks; an empty field between two blanks is refused.
    if (f1.empty() || f2.empty() || f3.empty()) continue;
    const auto row = parseDecimal(f1), avail = parseDecimal(f2), stamp = parseDecimal(f3);
    if (!row || !avail || !stamp || *row < 0 || *row > 15 || (*avail != 0 && *avail != 1)) continue;
    byRow.emplace(*row, CellRow{*row, *avail == 1, std::max(*stamp, 0), std::string(label)});
  }
  std::vector<CellRow> out;
  out.reserve(byRow.size());
  for (auto& [row, r] : byRow) out.push_back(std::move(r));
  return out;
}

int cellRowState(const std::vector<CellRow>& rows, int row) {
  for (const CellRow& r : rows)
    if (r.row == row) return r.available ? 2 : 3;
  return 1;
}

}  // namespace ovrak::schema
