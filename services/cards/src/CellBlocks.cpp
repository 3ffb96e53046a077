// Blocks of grid cells: copied to the clipboard, pasted with their shape at
// a cell (or onto one layer of a Layers deck), moved between places.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ovrak/Clipboard.h"
#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/schema/CellsBlock.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/LayerNumbers.h"
#include "ovrak/services/SlotClipboard.h"

namespace ovrak {

namespace {

std::string cellBlocksQuoted(const std::string& text) { return "\u201c" + text + "\u201d"; }

std::string cellBlocksContentLabel(const cards::Json& node) { return generatorLabel(schema::pluginOf(node)); }

std::string cellBlocksLabel(const schema::CellsBlock& block) {
  if (block.cells.size() == 1)
    return block.cells[0].node.is_object() ? cellBlocksContentLabel(block.cells[0].node) : std::string("empty cell");
  return std::to_string(block.cells.size()) + " cells" + (block.row.is_null() ? "" : " (a row)");
}

}  // namespace

namespace cards {

Json rowSettingsDoc(const StateTree& tree, int deck, int row, int bank) {
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(row) > 15u || static_cast<unsigned>(bank) > 1u)
    return Json();
  const Path& slot = schema::slotPath(bank * 128 + deck * 16 + row);
  if (!tree.findNode(slot)) return Json();
  Json doc = treejson::nodeJsonAt(tree, slot);
  doc.erase("name");
  for (const char* member : {"children", "props"}) {
    auto it = doc.find(member);
    if (it == doc.end() || !it->is_array()) continue;
    const char* drop = std::string_view(member) == "children" ? "content" : "column";
    it->erase(std::remove_if(it->begin(), it->end(), [drop](const Json& e) { return schema::nameOf(e) == drop; }),
              it->end());
  }
  return doc;
}

bool applyRowSettings(StateTree& tree, int deck, int row, const Json& settings) {
  if (!settings.is_object() || (!settings.contains("props") && !settings.contains("children")) ||
      static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(row) > 15u)
    return false;
  const Path& slot = schema::slotPath(deck * 16 + row);
  if (!tree.findNode(slot)) return false;
  Json doc = settings;
  doc.erase("modulators");
  for (const char* member : {"children", "props"})
    if (!doc[member].is_array()) doc[member] = Json::array();
  // The cell that plays and its column stay.
  const Json now = treejson::nodeJsonAt(tree, slot);
  if (const Json* content = schema::childNamed(now, "content")) doc["children"].push_back(*content);
  if (const Json* column = schema::propNamed(now, "column")) doc["props"].push_back(*column);
  assignSubtree(tree, slot, doc);
  tree.touch(slot);
  return true;
}

}  // namespace cards

std::optional<schema::CellsBlock> Cards::blockFrom(StateTree& t, int deck, std::vector<schema::GridCellRef> cells,
                                                    std::pair<int, int>* origin) {
  schema::GridAxes axes(t, deck);
  const bool grid = schema::deckMode(t, deck) == 2;
  schema::ColumnLookup columns;
  schema::ThumbLookup thumbs = [](std::int32_t, std::int32_t) { return cards::Json(); };
  if (grid) {
    columns = [&t, deck](std::int32_t id) -> std::optional<cards::Json> {
      if (cards::columnPosition(t, deck, id) < 0) return std::nullopt;
      return cards::columnContent(t, deck, id);
    };
    thumbs = [&t, deck](std::int32_t id, std::int32_t slot) {
      const int pos = cards::columnPosition(t, deck, id);
      if (pos < 0) return cards::Json();
      const schema::LayerNumbers stamps = schema::parseLayerNumbers(cards::readCard(t, deck)[std::size_t(pos)].cellStamps);
      const auto it = stamps.find(slot);
      return it != stamps.end() && it->second > 0 ? cards::Json{{"stamp", it->second}} : cards::Json();
    };
  } else {
    // A Layers deck reads as one column 0 of what its layers play on air.
    axes.columns = {0};
    cards::Json column = schema::gridContent();
    for (int slot : axes.rows) {
      cards::LayerContent c = cards::layerContentDoc(t, deck, slot, 0);
      if (c.content.is_object() && schema::contentIsFilled(c.content))
        schema::setLayerContent(column, slot, c.content, c.modulators);
    }
    columns = [column](std::int32_t id) -> std::optional<cards::Json> {
      return id == 0 ? std::optional<cards::Json>(column) : std::nullopt;
    };
    for (schema::GridCellRef& c : cells) c.column = 0;
  }
  schema::CellsBlock block = schema::blockFromCells(axes, cells, false, columns, thumbs);
  if (block.cells.empty()) return std::nullopt;
  std::set<int> rows, cols;
  int minRow = -1, minColumn = -1;
  for (const schema::GridCellRef& c : cells) {
    const int r = axes.rowOf(c.slot), col = axes.columnOf(c.column);
    if (r < 0 || col < 0) continue;
    rows.insert(r);
    cols.insert(col);
    minRow = minRow < 0 ? r : std::min(minRow, r);
    minColumn = minColumn < 0 ? col : std::min(minColumn, col);
  }
  if (rows.size() == 1 && cols.size() == axes.columns.size())
    block.row = cards::rowSettingsDoc(t, deck, axes.rows[std::size_t(*rows.begin())], 0);
  if (origin) *origin = {minRow, minColumn};
  return block;
}

std::string Cards::pasteIntoLayer(StateTree& t, int deck, int layer, const schema::CellsBlock& block, bool withRow) {
  if (!cards::cellHasGenerator(t, deck, layer, 0)) return {};
  cards::Json modulators;
  const std::optional<cards::Json> slot = schema::slotClipFromBlock(block, &modulators);
  if (!slot || !slot->is_object() || !slot->contains("node")) return {};
  const cards::Json& node = (*slot)["node"];
  cards::setLayerContent(t, deck, layer, node, 0);
  const bool settings = withRow && !block.row.is_null() && cards::applyRowSettings(t, deck, layer, block.row);
  return "pasted " + cellBlocksQuoted(cellBlocksContentLabel(node)) + " into " + cards::deckLabel(deck) + " Layer " +
         std::to_string(layer + 1) + (settings ? " with the row's settings" : "");
}

void Cards::copyCells(ServiceCtx& ctx, int deck, const std::string& text) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!requireDeck(t, deck)) return;
  const std::vector<schema::GridCellRef> cells = schema::parseCellList(text);
  const std::optional<schema::CellsBlock> block = cells.empty() ? std::nullopt : blockFrom(t, deck, cells, nullptr);
  if (!block) {
    answer(t, false, "cellCopy: " + cards::deckLabel(deck) + " has none of the cells " + cellBlocksQuoted(text));
    return;
  }
  std::string label = cellBlocksLabel(*block);
  const std::string said = "copied " + label + " to the clipboard";
  cards::Json payload = block->toJson();
  clipboard->put(Clipboard::gridCells, label, payload, static_cast<int>(block->cells.size()));
  answer(t, true, said);
}

std::optional<schema::CellsBlock> Cards::clipboardCells(StateTree& t) {
  if (clipboard->kind == Clipboard::gridCells)
    if (std::optional<schema::CellsBlock> block = schema::CellsBlock::fromJson(clipboard->payload)) return block;
  if (clipboard->kind == Clipboard::layerSlot) {
    if (std::optional<schema::CellsBlock> block = schema::CellsBlock::fromSlotDoc(clipboard->payload)) return block;
    answer(t, false, "cellPaste: a mask slot pastes only onto a mask slot");
    return std::nullopt;
  }
  answer(t, false, clipboard->kind == Clipboard::card
                       ? "cellPaste: the clipboard holds a column \u2014 paste it with the card items"
                       : "cellPaste: the clipboard holds no cells");
  return std::nullopt;
}

int Cards::placeCells(StateTree& t, int deck, const schema::PastePlan& plan, bool& toAir) {
  int placed = 0;
  for (const schema::PastePlan::Entry& e : plan.entries) {
    if (!e.cell) continue;
    cards::LayerContent cell;
    cell.content = e.cell->node;
    cell.modulators = e.cell->modulators;
    if (cards::writeCell(t, deck, e.target.slot, e.target.column, cell, cellHooks(t, deck), nullptr) == 4) toAir = true;
    ++placed;
  }
  return placed;
}

void Cards::pasteCells(ServiceCtx& ctx, int deck, int row, int column) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!requireDeck(t, deck)) return;
  const std::optional<schema::CellsBlock> block = clipboardCells(t);
  if (!block) return;
  if (schema::deckMode(t, deck) != 2) {
    const std::string said = pasteIntoLayer(t, deck, row, *block, column < 0);
    if (said.empty())
      answer(t, false, "cellPaste: " + cards::deckLabel(deck) + " has no layer " + std::to_string(row + 1));
    else
      answer(t, true, said);
    return;
  }
  if (!cellCommand(t, deck, row, column, false)) return;
  const schema::GridAxes axes(t, deck);
  if (axes.columns.empty()) {
    answer(t, false, "cellPaste: " + cards::deckLabel(deck) + " has no column");
    return;
  }
  const int anchor = column < 0 ? axes.columns.front() : column;
  const schema::PastePlan plan = schema::planPaste(axes, *block, {row, anchor});
  if (plan.anchorMissing) {
    answer(t, false,
           "cellPaste: " + cards::deckLabel(deck) + " row " + std::to_string(row + 1) +
               (column < 0 ? std::string(", empty") : ", column " + std::to_string(column)) + " is not on the grid");
    return;
  }
  bool toAir = false;
  const int placed = placeCells(t, deck, plan, toAir);
  const bool settings = column < 0 && !block->row.is_null() && cards::applyRowSettings(t, deck, row, block->row);
  discardGridPreview(t, deck, toAir);
  syncCardSelection(t, deck);
  answer(t, placed > 0 || settings, schema::describePaste(plan) + (settings ? " with the row's settings" : ""));
}

void Cards::moveCells(ServiceCtx& ctx, int deck, const std::string& text, int toDeck, int toRow, int toColumn,
                      bool asCopy) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!requireDeck(t, deck) || !requireDeck(t, toDeck)) return;
  const std::vector<schema::GridCellRef> cells = schema::parseCellList(text);
  std::pair<int, int> origin{-1, -1};
  const std::optional<schema::CellsBlock> block = cells.empty() ? std::nullopt : blockFrom(t, deck, cells, &origin);
  if (!block) {
    answer(t, false, "cellMove: " + cards::deckLabel(deck) + " has none of the cells " + cellBlocksQuoted(text));
    return;
  }
  if (schema::deckMode(t, toDeck) != 2) {
    const std::string said = pasteIntoLayer(t, toDeck, toRow, *block, false);
    if (said.empty())
      answer(t, false, "cellMove: " + cards::deckLabel(toDeck) + " has no layer " + std::to_string(toRow + 1));
    else
      answer(t, true, said);
    return;
  }
  if (!cellCommand(t, toDeck, toRow, toColumn, false)) return;
  if (toColumn < 0) {
    answer(t, false, "cellMove: " + cards::deckLabel(toDeck) + " names no column");
    return;
  }
  const bool sourceGrid = schema::deckMode(t, deck) == 2;
  const schema::GridAxes from(t, deck), to(t, toDeck);
  bool moving = false;
  if (sourceGrid) {
    const schema::GridCellRef originCell = from.cellAt(origin.first, origin.second);
    if (toDeck == deck && originCell == schema::GridCellRef{toRow, toColumn}) {
      answer(t, true, "Nothing to move");
      return;
    }
    moving = !asCopy;
  }
  const schema::PastePlan plan = schema::planPaste(to, *block, {toRow, toColumn});
  bool toAir = false;
  std::vector<schema::GridCellRef> sources, written;
  std::vector<cards::StampMove> stampMoves;
  for (const schema::PastePlan::Entry& e : plan.entries) {
    if (!e.cell) continue;
    cards::LayerContent cell;
    cell.content = e.cell->node;
    cell.modulators = e.cell->modulators;
    if (cards::writeCell(t, toDeck, e.target.slot, e.target.column, cell, cellHooks(t, toDeck), nullptr) == 4)
      toAir = true;
    written.push_back(e.target);
    if (sourceGrid) {
      const schema::GridCellRef source = from.cellAt(origin.first + e.cell->row, origin.second + e.cell->column);
      if (!source.isEmpty()) {
        sources.push_back(source);
        stampMoves.push_back({deck, source.column, source.slot, toDeck, e.target.column, e.target.slot});
      }
    }
  }
  if (moving)
    for (const schema::GridCellRef& s : sources) {
      if (deck == toDeck && std::find(written.begin(), written.end(), s) != written.end()) continue;
      cards::writeCell(t, deck, s.slot, s.column, cards::LayerContent{}, cellHooks(t, deck), nullptr);
    }
  cards::moveCellStamps(t, stampMoves, moving);
  discardGridPreview(t, toDeck, toAir);
  if (deck != toDeck) discardGridPreview(t, deck);
  syncCardSelection(t, toDeck);
  if (deck != toDeck) syncCardSelection(t, deck);
  std::string said = schema::describePaste(plan);
  if (said.rfind("Pasted", 0) == 0) said.replace(0, 6, moving ? "Moved" : "Copied");
  answer(t, plan.pasted + plan.cleared > 0 && !written.empty(), said);
}

}  // namespace ovrak
