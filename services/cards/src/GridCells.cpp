// The Cards service on Grid decks: landing rows whose fade ended, triggering
// and previewing single cells, and closing a Grid deck's preview.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Extras.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/SharedSlots.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/LayerNumbers.h"
#include "ovrak/services/SlotClipboard.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak {

namespace {

constexpr int kGridCellsMode = 2;

std::string gridCellLabel(int deck, int row, int column) {
  return cards::deckLabel(deck) + " row " + std::to_string(row + 1) +
         (column < 0 ? std::string(", empty") : ", column " + std::to_string(column));
}

bool gridCellsPreviewOwned(const StateTree& tree, int deck) {
  static const Seg owner{keys::intern("previewOwner")};
  const Property* p = tree.findProp(schema::cardsKeyPath(deck, owner));
  return p && schema::roundedValue(p->fval) == 1;
}

void gridCellsSetIfPresent(StateTree& tree, PathView path, float v) {
  const Property* p = tree.findProp(path);
  if (p && p->fval != v) tree.setFloat(path, v);
}

}  // namespace

int Cards::landRowNow(StateTree& t, int deck, int row) {
  if (static_cast<unsigned>(deck) >= unsigned(kDecks) || static_cast<unsigned>(row) >= unsigned(kRows)) return 0;
  deckState_[static_cast<std::size_t>(deck)].rowDoneOp[static_cast<std::size_t>(row)] = -1;
  const int op = cards::landRow(t, deck, row, history, [this, deck, row] {
    if (bus) bus->emit(RowSwapped{deck, row});
  });
  if (op > 0) {
    noteOwnRowLanding(op);
    cards::selectionFollowsLanding(t, deck, row);
  }
  return op;
}

void Cards::landFadedRows(StateTree& t, int deck) {
  DeckTick& s = deckState_[static_cast<std::size_t>(deck)];
  bool landed = false, logRead = false;
  deck::SwapLog log;
  for (int r = 0; r < kRows; ++r) {
    const int a = s.rowDoneOp[static_cast<std::size_t>(r)];
    if (a == -1) continue;
    s.rowDoneOp[static_cast<std::size_t>(r)] = -1;
    if (!cards::isRowTaking(t, deck, r)) continue;
    if (!cards::cellHasGenerator(t, deck, r, 0) || !cards::cellHasGenerator(t, deck, r, 1)) {
      cards::clearRowTake(t, deck, r);
      continue;
    }
    if (!logRead) {
      log = deck::SwapLog::read(t);
      logRead = true;
    }
    // The row moved again since the fade this report speaks of.
    if (log.rowSwappedSince(deck, r, a)) {
      std::cout << "Cards: " << cards::deckLabel(deck) << " row " << r + 1 << ": a stale landing (op " << a
                << ") ignored" << std::endl;
      continue;
    }
    landed = landRowNow(t, deck, r) > 0 || landed;
  }
  if (landed) discardGridPreview(t, deck);
}

void Cards::discardGridPreview(StateTree& t, int deck, bool landingStarted) {
  if (landingStarted) cards::refreshSharedFlags(t, deck);
  cards::syncGridOnAir(t, deck);
  if (cards::dropEmptyPreview(t, deck, history)) *mirrors_[static_cast<std::size_t>(deck)] = cards::MirrorCache{};
}

void Cards::restoreColumnPreview(StateTree& t, int deck) {
  cards::clearTaking(t, deck);
  for (int r = 0; r < kRows; ++r) cards::clearRowTake(t, deck, r);
  DeckTick& s = deckState_[static_cast<std::size_t>(deck)];
  s.rowDoneOp.fill(-1);
  s.rowReport = false;
  resetPreviewWatches(deck);
  *mirrors_[static_cast<std::size_t>(deck)] = cards::MirrorCache{};
  cards::fillGridCardStates(t, deck);

  static const Seg previewIdKey{keys::intern("previewId")};
  const int a = cards::previewId(t, deck);
  const int at = cards::columnPosition(t, deck, a);
  if (!schema::hasPreviewSide(t, deck)) {
    gridCellsSetIfPresent(t, schema::cardsKeyPath(deck, previewIdKey), -1.f);
    cards::setPreviewCell(t, deck, -1, -1);
    return;
  }
  if (at >= 0 && a != cards::onAirId(t, deck)) {
    std::cout << "Cards: " << cards::deckLabel(deck) << " previewing column " << a << " ("
              << cards::refreshSharedFlags(t, deck) << " slot(s) carried over)" << std::endl;
    autoThumbnail(t, deck, at, true);
    return;
  }
  gridCellsSetIfPresent(t, schema::cardsKeyPath(deck, previewIdKey), -1.f);
  // The previewed cell stays only while its slot still plays its column.
  auto [row, column] = cards::previewCellOf(t, deck);
  if (row >= 0 && (cards::columnPosition(t, deck, column) < 0 || !cards::cellHasGenerator(t, deck, row, 1) ||
                   cards::slotColumn(t, deck, row, 1) != column)) {
    cards::setPreviewCell(t, deck, -1, -1);
    row = -1;
  }
  // Rows staged before the switch go back into their columns' cards.
  for (int r = 0; r < kRows; ++r) {
    if (r == row || !cards::cellHasGenerator(t, deck, r, 1)) continue;
    cards::storeRowCell(t, deck, r, 1);
    cards::clearPreviewLayer(t, deck, r, nullptr);
  }
  cards::mirrorOnAir(t, deck, nullptr);
  cards::dropEmptyPreview(t, deck, nullptr);
  if (schema::hasPreviewSide(t, deck)) cards::refreshSharedFlags(t, deck);
}

void Cards::resetGridTake(StateTree& t, int deck) {
  for (int r = 0; r < kRows; ++r) cards::selectionFollowsLanding(t, deck, r);
  const bool rowsTaking = cards::anyRowTaking(t, deck);
  if (schema::hasPreviewSide(t, deck))
    for (int r = 0; r < kRows; ++r) {
      if (cards::isRowTaking(t, deck, r)) continue;
      cards::storeRowCell(t, deck, r, 1);
      if (rowsTaking) cards::clearPreviewLayer(t, deck, r, history);
    }
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (const int c = cards::indexOfCard(list, cards::previewId(t, deck)); c >= 0)
    gridCellsSetIfPresent(t, cards::cardKeyPath(deck, c, "shared"), 0.f);
  static const Seg previewIdKey{keys::intern("previewId")};
  gridCellsSetIfPresent(t, schema::cardsKeyPath(deck, previewIdKey), -1.f);
  if (!rowsTaking && schema::hasPreviewSide(t, deck)) {
    schema::removePreviewSide(t, deck);
    if (history) history->forgetUnder(schema::deckPreviewPath(deck));
  }
  cards::clearTaking(t, deck);
  *mirrors_[static_cast<std::size_t>(deck)] = cards::MirrorCache{};
  discardGridPreview(t, deck);
}

void Cards::dropCellPreview(StateTree& t, int deck) {
  const auto [row, column] = cards::previewCellOf(t, deck);
  if (row < 0) return;
  cards::setPreviewCell(t, deck, -1, -1);
  cards::selectionFollowsLanding(t, deck, row);
  if (schema::hasPreviewSide(t, deck) && !cards::isRowTaking(t, deck, row)) {
    cards::storeRowCell(t, deck, row, 1);
    cards::clearPreviewLayer(t, deck, row, history);
  }
}

bool Cards::cellCommand(StateTree& t, int deck, int row, int column, bool columnOptional) {
  if (!requireDeck(t, deck)) return false;
  if (schema::deckMode(t, deck) != kGridCellsMode) {
    answer(t, false, cards::deckLabel(deck) + " is not a Grid deck");
    return false;
  }
  if (!cards::cellHasGenerator(t, deck, row, 0)) {
    answer(t, false, cards::deckLabel(deck) + " has no row " + std::to_string(row + 1));
    return false;
  }
  if (column >= 0 && !columnOptional && cards::columnPosition(t, deck, column) < 0) {
    answer(t, false, cards::deckLabel(deck) + " has no column " + std::to_string(column));
    return false;
  }
  return true;
}

int Cards::armRowCell(StateTree& t, int deck, int row, int column, int columnLevel, bool usePreview) {
  if (!usePreview && column >= 0 && column == cards::autoPreviewCell(t, deck, row) &&
      column != cards::slotColumn(t, deck, row, 0))
    usePreview = true;
  if (cards::isRowTaking(t, deck, row)) {
    const bool previewFilled =
        schema::contentIsFilled(cards::layerContentDoc(t, deck, row, 1).content);
    if (column != cards::slotColumn(t, deck, row, 1) || (column < 0 && previewFilled)) {
      landRowNow(t, deck, row);
      usePreview = false;
    } else {
      return 3;
    }
  }
  const int onAirColumn = cards::slotColumn(t, deck, row, 0);
  cards::Json content;
  if (column >= 0 && column == onAirColumn && !usePreview) {
    cards::cueParams(t, deck, row);
    return 1;
  }
  if (usePreview)
    content = cards::layerContentDoc(t, deck, row, 1).content;
  else
    content = cards::rowCellContent(t, deck, column, row).content;
  if (cards::contentsMatch(content, cards::layerContentDoc(t, deck, row, 0).content)) {
    if (column != onAirColumn) {
      cards::storeRowCell(t, deck, row, 0);
      cards::setSlotColumn(t, deck, row, 0, column);
    }
    if (usePreview) cards::clearPreviewLayer(t, deck, row, history);
    return 2;
  }
  if (!cards::ensureGridPreview(t, deck) || !cards::cellHasGenerator(t, deck, row, 1)) return 4;
  if (!usePreview) {
    cards::storeRowCell(t, deck, row, 1);
    cards::setLayerContent(t, deck, row, content, 1);
    cards::setSlotColumn(t, deck, row, 1, column);
  }
  cards::armRowTake(t, deck, row, columnLevel, takeOverride_);
  return 0;
}

int Cards::triggerRowColumn(StateTree& t, int deck, int row, int column) {
  if (cards::previewId(t, deck) >= 0) resetGridTake(t, deck);
  bool usePreview = false;
  if (const auto [r, c] = cards::previewCellOf(t, deck); r == row) {
    if (c == column && !cards::isRowTaking(t, deck, row)) {
      cards::setPreviewCell(t, deck, -1, -1);
      cards::selectionFollowsLanding(t, deck, row);
      usePreview = true;
    } else {
      dropCellPreview(t, deck);
    }
  }
  const int outcome = armRowCell(t, deck, row, column, -1, usePreview);
  discardGridPreview(t, deck, outcome == 0);
  return outcome;
}

void Cards::triggerCell(ServiceCtx& ctx, int deck, int row, int column, bool clear) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!cellCommand(t, deck, row, column, clear)) return;
  if (!clear && column < 0) {
    answer(t, false, cards::deckLabel(deck) + ": cellTrigger names no column \u2014 rowClear clears a row");
    return;
  }
  if (clear) column = -1;
  static const char* const said[] = {": triggered", ": restarted", ": on air (the same cell)", ": already on its way",
                                     ": not triggered"};
  const int outcome = triggerRowColumn(t, deck, row, column);
  if (!clear && (outcome == 0 || outcome == 2)) rowColumnOnAir(t, deck, row, column);
  syncCardSelection(t, deck);
  answer(t, outcome != 4, gridCellLabel(deck, row, column) + said[outcome]);
}

void Cards::previewCell(ServiceCtx& ctx, int deck, int row, int column) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!cellCommand(t, deck, row, column, false)) return;
  if (gridCellsPreviewOwned(t, deck)) {
    answer(t, false,
           cards::deckLabel(deck) + ": the autopilot owns the preview \u2014 Take or Skip takes its next card");
    return;
  }
  if (cards::previewCellOf(t, deck) == std::pair<int, int>{row, column} && column >= 0) {
    answer(t, true, gridCellLabel(deck, row, column) + ": previewed");
    return;
  }
  if (cards::previewId(t, deck) >= 0) resetGridTake(t, deck);
  dropCellPreview(t, deck);
  if (column < 0) {
    discardGridPreview(t, deck);
    answer(t, true, cards::deckLabel(deck) + ": no cell preview");
    return;
  }
  if (cards::isRowTaking(t, deck, row)) landRowNow(t, deck, row);
  if (cards::ensureGridPreview(t, deck) && cards::cellHasGenerator(t, deck, row, 1)) {
    const cards::LayerContent cell = cards::rowCellContent(t, deck, column, row);
    cards::storeRowCell(t, deck, row, 1);
    cards::setLayerContent(t, deck, row, cell.content, 1);
    cards::setSlotColumn(t, deck, row, 1, column);
    cards::setPreviewCell(t, deck, row, column);
    cards::selectPreviewSlot(t, deck, row);
    discardGridPreview(t, deck);
    answer(t, true, gridCellLabel(deck, row, column) + ": previewed");
    return;
  }
  discardGridPreview(t, deck);
  answer(t, false, gridCellLabel(deck, row, column) + ": not previewed");
}

void Cards::handOverExtras(StateTree& t, int deck, int incomingId) {
  if (!cards::extrasFollowDeck(t, deck)) return;
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int onAir = cards::onAirId(t, deck);
  if (const int f = cards::indexOfCard(list, onAir); f >= 0 && onAir != incomingId) {
    const cards::Json stored = cards::parseContent(list[static_cast<std::size_t>(f)].state);
    if (cards::isFilledCard(stored))
      t.setText(cards::cardKeyPath(deck, f, "state"),
                cards::contentText(cards::withExtras(stored, cards::captureExtras(t, deck))));
  }
  if (const int e = cards::indexOfCard(list, incomingId); e >= 0) {
    const cards::Json extras = cards::extrasOf(cards::parseContent(list[static_cast<std::size_t>(e)].state));
    if (extras.is_object() && !extras.empty()) cards::applyExtras(t, deck, extras);
  }
}

void Cards::takeGridPreview(StateTree& t, int deck) {
  const int p = cards::previewId(t, deck);
  if (p < 0 || !schema::hasPreviewSide(t, deck)) return;
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int pi = cards::indexOfCard(list, p);
  const int outgoing = outgoingCaptureId(t, deck);
  handOverExtras(t, deck, p);
  int changedRows = 0;
  for (int r = 0; r < kRows; ++r) {
    if (!cards::cellHasGenerator(t, deck, r, 0) || !cards::cellHasGenerator(t, deck, r, 1)) continue;
    if (cards::contentsMatch(cards::layerContentDoc(t, deck, r, 1).content,
                             cards::layerContentDoc(t, deck, r, 0).content)) {
      // Already playing: the row only changes its column, with no fade.
      if (cards::slotColumn(t, deck, r, 0) != p) {
        cards::storeRowCell(t, deck, r, 0);
        cards::setSlotColumn(t, deck, r, 0, p);
      }
      cards::clearPreviewLayer(t, deck, r, history);
    } else {
      cards::setSlotColumn(t, deck, r, 1, p);
      cards::armRowTake(t, deck, r, p, takeOverride_);
      changedRows |= 1 << r;
    }
  }
  captureOutgoing(t, deck, outgoing, changedRows);
  static const Seg previewIdKey{keys::intern("previewId")};
  gridCellsSetIfPresent(t, schema::cardsKeyPath(deck, previewIdKey), -1.f);
  if (pi >= 0) gridCellsSetIfPresent(t, cards::cardKeyPath(deck, pi, "shared"), 0.f);
  *mirrors_[static_cast<std::size_t>(deck)] = cards::MirrorCache{};
  if (changedRows != 0) cards::refreshSharedFlags(t, deck);
  noteTake(t, deck, pi);
  discardGridPreview(t, deck);
}

void Cards::goToGridCard(StateTree& t, int deck, int pos) {
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (pos < 0 || pos >= static_cast<int>(list.size())) return;
  const cards::CardRecord& card = list[static_cast<std::size_t>(pos)];
  if (card.id == cards::previewId(t, deck) && schema::hasPreviewSide(t, deck)) {
    takeGridPreview(t, deck);
  } else {
    resetGridTake(t, deck);
    dropCellPreview(t, deck);
    const int outgoing = outgoingCaptureId(t, deck);
    handOverExtras(t, deck, card.id);
    int changedRows = 0;
    for (int r = 0; r < kRows; ++r)
      if (cards::cellHasGenerator(t, deck, r, 0) && armRowCell(t, deck, r, card.id, card.id, false) == 0)
        changedRows |= 1 << r;
    captureOutgoing(t, deck, outgoing, changedRows);
    noteTake(t, deck, pos);
    discardGridPreview(t, deck);
  }
  answer(t, true, cards::deckLabel(deck) + ": taking " + cards::quotedName(card.name));
}

void Cards::checkGridPreview(StateTree& t, int deck) {
  if (!schema::hasPreviewSide(t, deck)) return;
  const int p = cards::previewId(t, deck);
  if (p >= 0 && cards::columnPosition(t, deck, p) < 0) {
    resetGridTake(t, deck);
    return;
  }
  if (const auto [row, column] = cards::previewCellOf(t, deck); row >= 0 && cards::columnPosition(t, deck, column) < 0)
    dropCellPreview(t, deck);
  if (p < 0 && !cards::anyRowTaking(t, deck) && cards::previewCellOf(t, deck).first < 0 &&
      cards::dropEmptyPreview(t, deck, history))
    *mirrors_[static_cast<std::size_t>(deck)] = cards::MirrorCache{};
}

bool Cards::requireGridDeck(StateTree& t, int deck, const char* name) {
  if (!requireDeck(t, deck)) return false;
  if (schema::deckMode(t, deck) == kGridCellsMode) return true;
  answer(t, false, std::string(name) + ": " + cards::deckLabel(deck) + " is not a Grid deck");
  return false;
}

cards::CellWriteHooks Cards::cellHooks(StateTree& t, int deck) {
  cards::CellWriteHooks h;
  h.settleRow = [this, &t, deck](int row) { landRowNow(t, deck, row); };
  h.dropCardPreview = [this, &t, deck] { resetGridTake(t, deck); };
  h.dropCellPreview = [this, &t, deck] { dropCellPreview(t, deck); };
  h.history = history;
  return h;
}

void Cards::loadCell(ServiceCtx& ctx, int deck, int row, int column, const std::string& path) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!requireGridDeck(t, deck, "cellLoad") || !cellCommand(t, deck, row, column, false)) return;
  if (column < 0) {
    answer(t, false, "cellLoad: " + cards::deckLabel(deck) + " names no column");
    return;
  }
  if (path.empty()) {
    answer(t, false, "cellLoad: nothing to load (cardPath is empty)");
    return;
  }
  cards::LayerContent cell;
  cell.content = cards::clipCellContent(path);
  const int code = cards::writeCell(t, deck, row, column, cell, cellHooks(t, deck), nullptr);
  if (code != 0 && code != 5) cards::clearCellStamp(t, deck, column, row);
  discardGridPreview(t, deck, code == 4);
  syncCardSelection(t, deck);
  if (code == 5) {
    answer(t, false, gridCellLabel(deck, row, column) + ": not loaded");
    return;
  }
  answer(t, true,
         gridCellLabel(deck, row, column) + ": loaded " + cards::quotedName(generatorLabel(path)) +
             (code == 4 ? " (on its way to air)" : ""));
}

void Cards::deleteCells(ServiceCtx& ctx, int deck, const std::string& text) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!requireGridDeck(t, deck, "cellDelete")) return;
  int deleted = 0, fading = 0;
  for (const schema::GridCellRef& cell : schema::parseCellList(text)) {
    const int code = cards::writeCell(t, deck, cell.slot, cell.column, cards::LayerContent{}, cellHooks(t, deck), nullptr);
    if (code == 0 || code == 5) continue;
    cards::clearCellStamp(t, deck, cell.column, cell.slot);
    ++deleted;
    if (code == 4) ++fading;
  }
  discardGridPreview(t, deck, fading > 0);
  syncCardSelection(t, deck);
  if (deleted == 0) {
    answer(t, true, "Nothing to delete");
    return;
  }
  answer(t, true,
         "Deleted " + std::to_string(deleted) + (deleted == 1 ? " cell" : " cells") +
             (fading > 0 ? " (" + std::to_string(fading) + " fading out)" : ""));
}

void Cards::cellTransition(ServiceCtx& ctx, int deck, int row, int column, int transition, float fadeSec) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (!requireGridDeck(t, deck, "cellTransition") || !cellCommand(t, deck, row, column, false)) return;
  cards::LayerContent cell = column >= 0 ? cards::columnCell(t, deck, column, row) : cards::LayerContent{};
  if (!cell.content.is_object()) {
    answer(t, false, gridCellLabel(deck, row, column) + ": an empty cell has no transition");
    return;
  }
  const float seconds = std::isnan(fadeSec) ? -1.f : std::clamp(fadeSec, -1.f, 10.f);
  if (auto props = cell.content.find("props"); props != cell.content.end() && props->is_array())
    for (cards::Json& p : *props) {
      const std::string name = schema::nameOf(p);
      if (name == "transition") p["fval"] = std::max(transition, 0);
      if (name == "fadeSec") p["fval"] = seconds;
    }
  const int code = cards::writeCell(t, deck, row, column, cell, cellHooks(t, deck), nullptr);
  discardGridPreview(t, deck, code == 4);
  answer(t, code != 5, gridCellLabel(deck, row, column) + ": transition set");
}

}  // namespace ovrak
