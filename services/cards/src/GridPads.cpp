// A Grid deck's pads: an 8 x 8 window of cell pads with column and row pads
// and four paging pads, per deck and for the active deck; the "state" every
// card, cell, column and row pad shows; the cells text of each Grid card.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardPlugins.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/PilotCards.h"
#include "ovrak/cards/Takes.h"
#include "DeckPilot.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/CellRows.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/GridAxes.h"
#include "ovrak/schema/GridLevels.h"
#include "ovrak/services/SlotClipboard.h"

namespace ovrak {

namespace {

constexpr int kGridPadsActive = -1;
constexpr int kGridPadsCardPads = 32;

using GridPadSet = CommandSet<Cards, ServiceCtx>;

Seg gridPadsIndex(int i) { return Seg(keys::intern(std::to_string(i))); }

struct GridPadsKeys {
  Seg rowOffset{keys::intern("rowOffset")};
  Seg columnOffset{keys::intern("columnOffset")};
  Seg cells{keys::intern("cells")};
  Seg columns{keys::intern("columns")};
  Seg rows{keys::intern("rows")};
  Seg state{keys::intern("state")};
  Seg gridState{keys::intern("gridState")};
  Seg previewOwner{keys::intern("previewOwner")};
};

const GridPadsKeys& gridPadsKeys() {
  static const GridPadsKeys k;
  return k;
}

// The "state" readouts of one pads node (-1 the active deck's), built once:
// 32 card pads, 64 cells, 8 columns, 8 rows.
struct GridPadStatePaths {
  std::array<Path, kGridPadsCardPads> cardPads;
  std::array<Path, 64> cells;
  std::array<Path, 8> columns;
  std::array<Path, 8> rows;
};

const GridPadStatePaths& gridPadStatePaths(int deck) {
  static const auto table = [] {
    std::array<GridPadStatePaths, 9> out;
    const GridPadsKeys& k = gridPadsKeys();
    for (int i = 0; i < 9; ++i) {
      const int d = i == 8 ? kGridPadsActive : i;
      GridPadStatePaths& p = out[std::size_t(i)];
      const Path base = d == kGridPadsActive ? Path{keys::compositor(), keys::active(), keys::cards()}
                                            : schema::deckCardsPath(d);
      for (int c = 0; c < kGridPadsCardPads; ++c)
        p.cardPads[std::size_t(c)] = paths::withSeg(paths::withSeg(paths::withSeg(base, keys::pads()), gridPadsIndex(c)), k.state);
      const Path& grid = cards::gridPadsPath(d);
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
          p.cells[std::size_t(8 * r + c)] =
              paths::withSeg(paths::withSeg(paths::withSeg(paths::withSeg(grid, k.cells), gridPadsIndex(r)), gridPadsIndex(c)), k.state);
        p.rows[std::size_t(r)] = paths::withSeg(paths::withSeg(paths::withSeg(grid, k.rows), gridPadsIndex(r)), k.state);
        p.columns[std::size_t(r)] =
            paths::withSeg(paths::withSeg(paths::withSeg(grid, k.columns), gridPadsIndex(r)), k.state);
      }
    }
    return out;
  }();
  return table[deck < 0 || deck > 7 ? 8 : std::size_t(deck)];
}

int gridPadsWrite(StateTree& tree, PathView path, std::uint8_t code) {
  const Property* p = tree.findProp(path);
  if (!p || schema::roundedValue(p->fval) == code) return 0;
  tree.setFloat(path, code);
  return 1;
}

void gridPadsHash(std::uint64_t& h, std::int64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= static_cast<std::uint8_t>(v >> (8 * i));
    h *= 1099511628211ull;
  }
}

int gridPadsRounded(const StateTree& tree, PathView path, int fallback) {
  const Property* p = tree.findProp(path);
  return p ? schema::roundedValue(p->fval) : fallback;
}

}  // namespace

namespace cards {

bool operator==(const PadStates& a, const PadStates& b) {
  return a.cardPads == b.cardPads && a.cells == b.cells && a.columns == b.columns && a.rows == b.rows &&
         a.gridState == b.gridState;
}

int writePadStates(StateTree& tree, int deck, const PadStates& states) {
  const GridPadStatePaths& p = gridPadStatePaths(deck);
  int n = 0;
  for (int i = 0; i < kGridPadsCardPads; ++i) n += gridPadsWrite(tree, p.cardPads[std::size_t(i)], states.cardPads[std::size_t(i)]);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) n += gridPadsWrite(tree, p.cells[std::size_t(8 * r + c)], states.cells[std::size_t(8 * r + c)]);
    n += gridPadsWrite(tree, p.rows[std::size_t(r)], states.rows[std::size_t(r)]);
  }
  for (int c = 0; c < 8; ++c) n += gridPadsWrite(tree, p.columns[std::size_t(c)], states.columns[std::size_t(c)]);
  if (deck >= 0 && deck <= 7) {
    const Path& text = schema::cardsKeyPath(deck, gridPadsKeys().gridState);
    if (const Property* t = tree.findProp(text); t && t->sval != states.gridState) {
      tree.setText(text, states.gridState);
      ++n;
    }
  }
  return n;
}

PadStates gridPadStates(const schema::GridLevels& levels, schema::GridOffset offset) {
  PadStates out;
  const int rows = static_cast<int>(levels.rows.size()), columns = static_cast<int>(levels.columns.size());
  const schema::GridOffset o = schema::clampGridOffset(offset, rows, columns);
  for (int i = 0; i < 8; ++i) {
    const int r = o.rowOffset + i;
    if (r < rows) {
      out.rows[std::size_t(i)] = static_cast<std::uint8_t>(levels.rowLevel(r));
      for (int j = 0; j < 8; ++j)
        if (const int c = o.columnOffset + j; c < columns)
          out.cells[std::size_t(8 * i + j)] = static_cast<std::uint8_t>(levels.cellLevel(r, c));
    }
    if (const int c = o.columnOffset + i; c < columns)
      out.columns[std::size_t(i)] = static_cast<std::uint8_t>(levels.columnLevel(c));
  }
  for (int p = 0; p < kGridPadsCardPads && p < columns; ++p)
    out.cardPads[std::size_t(p)] = static_cast<std::uint8_t>(levels.columnLevel(p));
  out.gridState = schema::levelsText(levels);
  return out;
}

PadStates cardPadStates(const std::vector<CardRecord>& list, const PilotCards& table, bool previewSide, int previewedId,
                        bool taking, int onAirCard) {
  PadStates out;
  const std::size_t n = std::min<std::size_t>(list.size(), kGridPadsCardPads);
  for (std::size_t p = 0; p < n; ++p) {
    const int id = list[p].id;
    const bool previewed = previewSide && id == previewedId;
    bool blank = false, missing = false;
    if (static_cast<std::int32_t>(p) < table.count && table.cards[p].id == id) {
      blank = table.cards[p].blank;
      missing = table.cards[p].missing;
    }
    out.cardPads[p] = static_cast<std::uint8_t>(
        schema::levelCode(true, blank, missing, previewed, previewed && taking, id == onAirCard));
  }
  return out;
}

}  // namespace cards

void Cards::declareGridPads(StateTree& tree, int deck) {
  const GridPadsKeys& k = gridPadsKeys();
  if (deck >= 0) {
    schema::declareValue(tree, paths::withSeg(cards::gridPadsPath(deck), k.rowOffset), PropType::Int, 0, 0, 15,
                         schema::kTransient);
    schema::declareValue(tree, paths::withSeg(cards::gridPadsPath(deck), k.columnOffset), PropType::Int, 0, 0,
                         1'000'000'000, schema::kTransient);
  }
  const GridPadStatePaths& p = gridPadStatePaths(deck);
  for (const Path& path : p.cardPads) schema::declareValue(tree, path, PropType::Int, 0, 0, 6, schema::kReadoutFlags);
  for (const Path& path : p.cells) schema::declareValue(tree, path, PropType::Int, 0, 0, 6, schema::kReadoutFlags);
  for (const Path& path : p.columns) schema::declareValue(tree, path, PropType::Int, 0, 0, 6, schema::kReadoutFlags);
  for (const Path& path : p.rows) schema::declareValue(tree, path, PropType::Int, 0, 0, 6, schema::kReadoutFlags);
}

void Cards::buildGridPads(std::vector<std::unique_ptr<GridPadSet>>& out) {
  const GridPadsKeys& k = gridPadsKeys();
  for (int i = 0; i <= kDecks; ++i) {
    const int deck = i == kDecks ? kGridPadsActive : i;
    const Path& grid = cards::gridPadsPath(deck);
    out.push_back(std::make_unique<GridPadSet>(grid, [deck](GridPadSet& set) {
      const int moves[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
      const char* names[4] = {"left", "right", "up", "down"};
      for (int m = 0; m < 4; ++m)
        set.add(names[m], [deck, dr = moves[m][0], dc = moves[m][1]](Cards& c, ServiceCtx& ctx) {
          if (ctx.tree) c.moveGridWindow(ctx, deck, dr, dc);
        });
    }));
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col)
        out.push_back(std::make_unique<GridPadSet>(
            paths::withSeg(paths::withSeg(paths::withSeg(grid, k.cells), gridPadsIndex(r)), gridPadsIndex(col)),
            [deck, r, col](GridPadSet& set) {
              set.add("trigger", [=](Cards& c, ServiceCtx& ctx) { c.cellPad(ctx, deck, r, col, false); });
              set.add("preview", [=](Cards& c, ServiceCtx& ctx) { c.cellPad(ctx, deck, r, col, true); });
            }));
    for (int col = 0; col < 8; ++col)
      out.push_back(std::make_unique<GridPadSet>(paths::withSeg(paths::withSeg(grid, k.columns), gridPadsIndex(col)),
                                                 [deck, col](GridPadSet& set) {
                                                   set.add("trigger", [=](Cards& c, ServiceCtx& ctx) {
                                                     c.columnPad(ctx, deck, col, false);
                                                   });
                                                   set.add("preview", [=](Cards& c, ServiceCtx& ctx) {
                                                     c.columnPad(ctx, deck, col, true);
                                                   });
                                                 }));
    for (int r = 0; r < 8; ++r)
      out.push_back(std::make_unique<GridPadSet>(
          paths::withSeg(paths::withSeg(grid, k.rows), gridPadsIndex(r)), [deck, r](GridPadSet& set) {
            set.add("clear", [=](Cards& c, ServiceCtx& ctx) { c.rowClearPad(ctx, deck, r); });
          }));
  }
}

int Cards::resolveGridDeck(StateTree& t, int deck) {
  if (deck == kGridPadsActive) {
    deck = activeDeck(t);
    if (deck < 0) {
      answer(t, false, "no active deck");
      return -1;
    }
  }
  if (!requireDeck(t, deck)) return -1;
  if (schema::deckMode(t, deck) != 2) {
    answer(t, false, cards::deckLabel(deck) + " is not a Grid deck");
    return -1;
  }
  return deck;
}

schema::GridOffset Cards::gridPadsOffset(const StateTree& t, int deck) {
  // Read by every tick's pad fingerprint: the paths are built once (index 8 the active deck's).
  static const auto offsetPaths = [] {
    const GridPadsKeys& k = gridPadsKeys();
    std::array<std::array<Path, 2>, 9> out;
    for (int d = 0; d < 9; ++d) {
      const Path& grid = cards::gridPadsPath(d < 8 ? d : -1);
      out[std::size_t(d)] = {paths::withSeg(grid, k.rowOffset), paths::withSeg(grid, k.columnOffset)};
    }
    return out;
  }();
  const auto& at = offsetPaths[static_cast<unsigned>(deck) < 8u ? std::size_t(deck) : 8u];
  schema::GridOffset o{-1, -1};
  if (const Property* p = t.findProp(at[0])) o.rowOffset = schema::roundedValue(boundValue(t, *p));
  if (const Property* p = t.findProp(at[1])) o.columnOffset = schema::roundedValue(boundValue(t, *p));
  return o;
}

void Cards::moveGridWindow(ServiceCtx& ctx, int padDeck, int dRow, int dColumn) {
  StateTree& t = *ctx.tree;
  const int deck = resolveGridDeck(t, padDeck);
  if (deck < 0) return;
  const schema::GridAxes axes(t, deck);
  const schema::GridOffset o =
      schema::scrollGridWindow(gridPadsOffset(t, deck), static_cast<int>(axes.rows.size()),
                               static_cast<int>(axes.columns.size()), dRow, dColumn);
  const GridPadsKeys& k = gridPadsKeys();
  for (const auto& [key, v] : {std::pair{k.rowOffset, o.rowOffset}, std::pair{k.columnOffset, o.columnOffset}})
    if (const Path path = paths::withSeg(cards::gridPadsPath(deck), key); t.findProp(path)) t.setFloat(path, float(v));
  answer(t, true,
         cards::deckLabel(deck) + ": pad window at row " + std::to_string(o.rowOffset + 1) + ", column " +
             std::to_string(o.columnOffset + 1));
}

void Cards::cellPad(ServiceCtx& ctx, int padDeck, int r, int c, bool preview) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  const int deck = resolveGridDeck(t, padDeck);
  if (deck < 0) return;
  const schema::GridAxes axes(t, deck);
  const schema::GridCellRef cell = axes.cellUnderPad(gridPadsOffset(t, deck), r, c);
  if (cell.isEmpty()) {
    answer(t, false,
           cards::deckLabel(deck) + ": no cell under pad " + std::to_string(r + 1) + ", " + std::to_string(c + 1));
    return;
  }
  if (preview) {
    if (cards::previewCellOf(t, deck) == std::pair<int, int>{cell.slot, cell.column})
      triggerCell(ctx, deck, cell.slot, cell.column, false);
    else
      previewCell(ctx, deck, cell.slot, cell.column);
    return;
  }
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int pos = cards::indexOfCard(list, cell.column);
  const std::vector<schema::CellRow> rows =
      pos >= 0 ? schema::parseCellsText(list[std::size_t(pos)].cells) : std::vector<schema::CellRow>{};
  const bool filled = std::any_of(rows.begin(), rows.end(), [&](const schema::CellRow& x) { return x.row == cell.slot; });
  if (filled)
    triggerCell(ctx, deck, cell.slot, cell.column, false);
  else
    triggerCell(ctx, deck, cell.slot, -1, true);
}

void Cards::columnPad(ServiceCtx& ctx, int padDeck, int c, bool preview) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  const int deck = resolveGridDeck(t, padDeck);
  if (deck < 0) return;
  const schema::GridAxes axes(t, deck);
  const int id = axes.columnUnderPad(gridPadsOffset(t, deck), c);
  if (id < 0) {
    answer(t, false, cards::deckLabel(deck) + ": no column under column pad " + std::to_string(c + 1));
    return;
  }
  if (preview)
    pressCardPad(ctx, deck, axes.columnOf(id));
  else
    takeCard(ctx, deck, id);
}

void Cards::rowClearPad(ServiceCtx& ctx, int padDeck, int r) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  const int deck = resolveGridDeck(t, padDeck);
  if (deck < 0) return;
  const schema::GridAxes axes(t, deck);
  const int slot = axes.rowUnderPad(gridPadsOffset(t, deck), r);
  if (slot < 0) {
    answer(t, false, cards::deckLabel(deck) + ": no row under row pad " + std::to_string(r + 1));
    return;
  }
  triggerCell(ctx, deck, slot, -1, true);
}

void Cards::pressCardPad(ServiceCtx& ctx, int deck, int pos) {
  StateTree& t = *ctx.tree;
  if (!requireDeck(t, deck)) return;
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (pos < 0 || pos >= static_cast<int>(list.size())) {
    answer(t, false, cards::deckLabel(deck) + ": no card at position " + std::to_string(pos + 1));
    return;
  }
  const bool previewSide = schema::hasPreviewSide(t, deck);
  const bool grid = schema::deckMode(t, deck) == 2;
  int current = cards::indexOfCard(list, cards::onAirId(t, deck));
  bool isPreview = false;
  if (previewSide && (!grid || cards::previewId(t, deck) >= 0)) {
    current = cards::indexOfCard(list, cards::previewId(t, deck));
    isPreview = true;
  }
  if (gridPadsRounded(t, schema::cardsKeyPath(deck, gridPadsKeys().previewOwner), 0) == 1 && pos != current) {
    answer(t, false,
           cards::deckLabel(deck) + ": the autopilot owns the preview \u2014 Take or Skip takes its next card");
    return;
  }
  if (pos != current) {
    selectCard(ctx, deck, pos);
    return;
  }
  if (isPreview && !cards::isTaking(t, deck)) take(ctx, deck);
}

std::uint64_t Cards::padFingerprint(const StateTree& t, int deck, bool grid) {
  std::uint64_t h = 1469598103934665603ull;
  gridPadsHash(h, grid);
  const StateNode* list = t.findNode(schema::cardsListPath(deck));
  gridPadsHash(h, static_cast<std::int64_t>(list ? list->version : 0));
  gridPadsHash(h, static_cast<std::int64_t>(availabilityGeneration_));
  const bool previewSide = schema::hasPreviewSide(t, deck);
  gridPadsHash(h, previewSide);
  gridPadsHash(h, cards::previewId(t, deck));
  gridPadsHash(h, cards::onAirId(t, deck));
  gridPadsHash(h, cards::isTaking(t, deck));
  if (!grid) return h;
  for (int r = 0; r < kRows; ++r) {
    if (!cards::cellHasGenerator(t, deck, r, 0)) continue;
    gridPadsHash(h, r);
    gridPadsHash(h, cards::slotColumn(t, deck, r, 0));
    gridPadsHash(h, previewSide ? cards::slotColumn(t, deck, r, 1) : -1);
    gridPadsHash(h, cards::isRowTaking(t, deck, r));
    gridPadsHash(h, gridPadsRounded(t, schema::cardsRowKeyPath(deck, r, Seg(keys::intern("columnLevel"))), -1));
  }
  const auto [row, column] = cards::previewCellOf(t, deck);
  gridPadsHash(h, row);
  gridPadsHash(h, column);
  const schema::GridOffset o = gridPadsOffset(t, deck);
  gridPadsHash(h, o.rowOffset);
  gridPadsHash(h, o.columnOffset);
  return h;
}

schema::CellQuestions Cards::cellQuestions() {
  schema::CellQuestions q;
  q.available = [this](const cards::Json& cell) {
    std::vector<std::string> identities;
    bool deckRef = false;
    cards::generatorKeys(cell, identities, deckRef);
    cards::GeneratorAvailability view;
    view.known = &knownGenerators_;
    view.notYetKnown = knownGenerators_.empty();
    for (const std::string& id : identities)
      if (cards::isGeneratorMissing(view, id)) return false;
    return true;
  };
  q.label = [](const cards::Json& cell) { return generatorLabel(schema::pluginOf(cell)); };
  return q;
}

void Cards::refreshCellTexts(StateTree& t, int deck) {
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const schema::CellQuestions q = cellQuestions();
  for (std::size_t p = 0; p < list.size(); ++p) {
    const std::string text =
        schema::cellRowsText(cards::columnContent(t, deck, list[p].id), q, schema::parseLayerNumbers(list[p].cellStamps));
    if (text == list[p].cells) continue;
    if (const Path path = cards::cardKeyPath(deck, static_cast<int>(p), "cells"); t.findProp(path)) t.setText(path, text);
  }
}

void Cards::publishPadStates(StateTree& t) {
  for (int d = 0; d < kDecks; ++d) {
    DeckPads& pads = *deckPads_[std::size_t(d)];
    if (!schema::isDeckLive(t, d) || !schema::deckHasLayers(t, d)) {
      pads.published = false;
      continue;
    }
    if (padOffsetReset_) {
      const GridPadsKeys& k = gridPadsKeys();
      for (Seg key : {k.rowOffset, k.columnOffset})
        if (const Path path = paths::withSeg(cards::gridPadsPath(d), key); gridPadsRounded(t, path, 0) != 0)
          t.setFloat(path, 0.f);
      pads.published = false;
    }
    const bool grid = schema::deckMode(t, d) == 2;
    const std::uint64_t fingerprint = padFingerprint(t, d, grid);
    if (pads.published && fingerprint == pads.fingerprint) continue;
    const std::vector<cards::CardRecord> list = cards::readCard(t, d);
    cards::PadStates states;
    if (grid) {
      const schema::GridAxes axes(t, d);
      std::vector<std::vector<schema::CellRow>> rows;
      rows.reserve(list.size());
      for (const cards::CardRecord& c : list) rows.push_back(schema::parseCellsText(c.cells));
      const schema::GridLevels levels = schema::gridLevels(axes, rows, schema::gridStatus(t, d));
      schema::GridOffset o = gridPadsOffset(t, d);
      states = cards::gridPadStates(levels, o);
    } else {
      cards::GeneratorAvailability view;
      view.known = &knownGenerators_;
      view.notYetKnown = knownGenerators_.empty();
      cards::fillPilotCards(list, pads.contentCache, pads.table, &view, false);
      states = cards::cardPadStates(list, pads.table, schema::hasPreviewSide(t, d), cards::previewId(t, d),
                                    cards::isTaking(t, d), cards::onAirId(t, d));
    }
    cards::writePadStates(t, d, states);
    if (!pads.published || !(states == pads.states)) ++pads.serial;
    pads.states = std::move(states);
    pads.fingerprint = padFingerprint(t, d, grid);
    pads.published = true;
  }
  padOffsetReset_ = false;
  const int active = activeDeck(t);
  const std::uint64_t serial = active >= 0 ? deckPads_[std::size_t(active)]->serial : 0;
  if (active != mirroredActive_ || serial != mirroredSerial_) {
    cards::writePadStates(t, kGridPadsActive, active >= 0 ? deckPads_[std::size_t(active)]->states : cards::PadStates{});
    mirroredActive_ = active;
    mirroredSerial_ = serial;
  }
}

}  // namespace ovrak
