// The row autopilots of Grid decks: each row plays its cells over the deck's
// columns by the deck autopilot's order engine, pre-rolls the next cell into
// its preview slot and brings it in with a row Take.
#include "RowPilot.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/SharedSlots.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak {

namespace {

constexpr int kRowPilotGrid = 2;
constexpr int kRowPilotSlots = Cards::kDecks * Cards::kRows;

// The settings under the row's on-air layer slot.
enum RowSettingKey : int {
  kRkEnabled, kRkMode, kRkTiming, kRkDwell, kRkJitter, kRkNextGate, kRkPhrase, kRkRangeIn, kRkRangeOut,
  kRkSkipBlank, kRkSkipMissing, kRkPreRoll, kRkLead, kRkFadeBeats, kRkEnd, kRkEndCard, kRkSeed, kRkCount
};
constexpr const char* kRowSettingNames[kRkCount] = {
    "enabled", "mode", "timing", "dwell", "jitter", "nextGate", "phrase", "rangeIn", "rangeOut",
    "skipBlank", "skipMissing", "preRoll", "lead", "fadeBeats", "end", "endCard", "seed"};

// The status under the deck's cards/rows/<r>/autopilot.
enum RowStatusKey : int { kRsNextColumn, kRsRemaining, kRsProgress, kRsPass, kRsHolding, kRsReason, kRsCount };
constexpr const char* kRowStatusNames[kRsCount] = {"nextColumn", "remaining", "progress", "pass", "holding", "reason"};

const Path& rowSettingPath(int slot, int key) {
  static const auto table = [] {
    std::array<std::array<Path, kRkCount>, kRowPilotSlots> out;
    for (int s = 0; s < kRowPilotSlots; ++s) {
      const Path node = paths::withSeg(schema::slotPath(s), keys::autopilot());
      for (int k = 0; k < kRkCount; ++k)
        out[std::size_t(s)][std::size_t(k)] = paths::withSeg(node, Seg(keys::intern(kRowSettingNames[k])));
    }
    return out;
  }();
  return table[std::size_t(static_cast<unsigned>(slot) < unsigned(kRowPilotSlots) ? slot : 0)][std::size_t(key)];
}

const Path& rowStatusPath(int deck, int row, int key) {
  static const auto table = [] {
    std::array<std::array<Path, kRsCount>, kRowPilotSlots> out;
    const Seg rows{keys::intern("rows")};
    for (int s = 0; s < kRowPilotSlots; ++s) {
      Path node = paths::withSeg(schema::deckCardsPath(s / Cards::kRows), rows);
      node = paths::withSeg(paths::withSeg(node, Seg(keys::intern(std::to_string(s % Cards::kRows)))), keys::autopilot());
      for (int k = 0; k < kRsCount; ++k)
        out[std::size_t(s)][std::size_t(k)] = paths::withSeg(node, Seg(keys::intern(kRowStatusNames[k])));
    }
    return out;
  }();
  return table[std::size_t(deck * Cards::kRows + row)][std::size_t(key)];
}

const Path& rowPilotListPath(int deck) {
  static const auto table = [] {
    std::array<Path, Cards::kDecks> out;
    for (int d = 0; d < Cards::kDecks; ++d)
      out[std::size_t(d)] = paths::withSeg(schema::deckCardsPath(d), Seg(keys::intern("list")));
    return out;
  }();
  return table[std::size_t(deck)];
}

bool rowPilotBound(const Property& p) {
  return std::any_of(p.binds.begin(), p.binds.end(), [](PathId id) { return bool(id); });
}

int rowPilotRound(float v) { return std::isfinite(v) ? static_cast<int>(std::lround(v)) : 0; }

float rowPilotPlain(const StateTree& t, int slot, int key) {
  const Property* p = t.findProp(rowSettingPath(slot, key));
  return p ? p->fval : 0.f;
}

void rowStatusWrite(StateTree& t, int deck, int row, int key, float v) {
  const Path& p = rowStatusPath(deck, row, key);
  if (const Property* prop = t.findProp(p); prop && prop->fval != v) t.setFloat(p, v);
}

void rowStatusText(StateTree& t, int deck, int row, const char* text) {
  const Path& p = rowStatusPath(deck, row, kRsReason);
  if (const Property* prop = t.findProp(p); prop && prop->sval != text) t.setText(p, text);
}

void clearRowPilotStatus(StateTree& t, int deck, int row) {
  rowStatusWrite(t, deck, row, kRsNextColumn, -1.f);
  rowStatusWrite(t, deck, row, kRsRemaining, -1.f);
  rowStatusWrite(t, deck, row, kRsProgress, 0.f);
  rowStatusWrite(t, deck, row, kRsPass, 0.f);
  rowStatusWrite(t, deck, row, kRsHolding, 0.f);
  rowStatusText(t, deck, row, "");
}

void rowPilotStatus(StateTree& t, int deck, int row, const cards::PilotState& state, const cards::DueReport& report,
                    int reason) {
  const cards::PilotNext& next = state.next;
  rowStatusWrite(t, deck, row, kRsNextColumn, static_cast<float>(next.position >= 0 ? next.id : -1));
  rowStatusWrite(t, deck, row, kRsRemaining,
                 report.remaining < 0.0 ? -1.f : static_cast<float>(std::round(report.remaining * 100.0) / 100.0));
  rowStatusWrite(t, deck, row, kRsProgress,
                 static_cast<float>(std::round(static_cast<double>(report.progress) * 1000.0) / 1000.0));
  rowStatusWrite(t, deck, row, kRsPass, static_cast<float>(state.passDone ? state.passes : state.passes + 1));
  rowStatusWrite(t, deck, row, kRsHolding, reason != cards::kReasonNone ? 1.f : 0.f);
  rowStatusText(t, deck, row, cards::pilotReasonText(reason));
}

std::string rowPilotLabel(int deck, int row) { return cards::deckLabel(deck) + " row " + std::to_string(row + 1); }

bool rowPilotColumnComing(const StateTree& t, int deck) {
  return (cards::previewId(t, deck) >= 0 && schema::hasPreviewSide(t, deck)) || cards::anyRowTakeToColumn(t, deck);
}

bool rowPilotChoiceDiffers(const cards::PilotSettings& a, const cards::PilotSettings& b) {
  return a.mode != b.mode || a.rangeIn != b.rangeIn || a.rangeOut != b.rangeOut || a.skipBlank != b.skipBlank ||
         a.skipMissing != b.skipMissing || a.end != b.end || a.endCard != b.endCard || a.followPick != b.followPick;
}
bool rowPilotTimingDiffers(const cards::PilotSettings& a, const cards::PilotSettings& b) {
  return a.timing != b.timing || a.dwell != b.dwell || a.jitter != b.jitter || a.phrase != b.phrase;
}

}  // namespace

namespace cards {

bool GridCardCache::refresh(const StateTree& tree, int deck) {
  const StateNode* list = tree.findNode(rowPilotListPath(deck));
  const std::uint64_t version = list ? list->version : 0;
  if (built && version == listVersion) return false;
  built = true;
  listVersion = version;
  ++changes;
  const std::vector<CardRecord> records = readCard(tree, deck);
  cards.clear();
  for (const CardRecord& r : records) {
    if (static_cast<int>(cards.size()) >= kPilotCardsMax) break;
    Card c;
    c.id = r.id;
    for (schema::CellRow& line : schema::parseCellsText(r.cells)) {
      // The first line of a row counts.
      const bool seen = std::any_of(c.cells.begin(), c.cells.end(),
                                    [&](const schema::CellRow& x) { return x.row == line.row; });
      if (!seen) c.cells.push_back(std::move(line));
    }
    c.exclude = r.exclude;
    c.dwell = r.dwell;
    c.weight = r.weight;
    c.follow = r.follow;
    cards.push_back(std::move(c));
  }
  return true;
}

void GridCardCache::rowCards(int row, PilotCards& out) const {
  out = PilotCards{};
  for (const Card& c : cards) {
    PilotCard& e = out.cards[static_cast<std::size_t>(out.count++)];
    e.id = c.id;
    const auto line = std::find_if(c.cells.begin(), c.cells.end(), [row](const schema::CellRow& x) { return x.row == row; });
    e.blank = line == c.cells.end();
    e.missing = !e.blank && !line->available;
    e.exclude = c.exclude;
    e.dwell = c.dwell;
    e.weight = c.weight;
    e.follow = c.follow;
  }
}

}  // namespace cards

float Cards::rowAutopilotValue(const StateTree& t, int slot, int key) {
  const Property* p = t.findProp(rowSettingPath(slot, key));
  if (!p) return 0.f;
  return rowPilotBound(*p) ? boundValue(t, *p) : p->fval;
}

cards::PilotSettings Cards::rowAutopilotSettings(const StateTree& t, int slot, int& seed) {
  static constexpr int kPhrases[] = {1, 2, 4, 8, 16};
  cards::PilotSettings s;
  s.mode = std::clamp(rowPilotRound(rowAutopilotValue(t, slot, kRkMode)), 0, 5);
  s.timing = std::clamp(rowPilotRound(rowAutopilotValue(t, slot, kRkTiming)), 0, 4);
  const float dwell = rowAutopilotValue(t, slot, kRkDwell);
  s.dwell = dwell > 0.f ? dwell : 0.f;
  s.jitter = std::clamp(rowAutopilotValue(t, slot, kRkJitter) / 100.f, 0.f, 1.f);
  s.phrase = kPhrases[std::clamp(rowPilotRound(rowPilotPlain(t, slot, kRkPhrase)), 0, 4)];
  s.rangeIn = rowPilotRound(rowPilotPlain(t, slot, kRkRangeIn));
  s.rangeOut = rowPilotRound(rowPilotPlain(t, slot, kRkRangeOut));
  s.skipBlank = rowPilotPlain(t, slot, kRkSkipBlank) != 0.f;
  s.skipMissing = rowPilotPlain(t, slot, kRkSkipMissing) != 0.f;
  s.preRoll = rowPilotPlain(t, slot, kRkPreRoll) != 0.f;
  s.lead = rowPilotPlain(t, slot, kRkLead);
  s.end = std::clamp(rowPilotRound(rowPilotPlain(t, slot, kRkEnd)), 0, 1);
  s.endCard = rowPilotRound(rowPilotPlain(t, slot, kRkEndCard));
  seed = rowPilotRound(rowPilotPlain(t, slot, kRkSeed));
  return s;
}

void Cards::refreshRowPilotCards(const StateTree& t, int deck, int row, RowPilot& pilot) {
  std::unique_ptr<cards::GridCardCache>& cache = gridCaches_[static_cast<std::size_t>(deck)];
  if (!cache) cache = std::make_unique<cards::GridCardCache>();
  cache->refresh(t, deck);
  if (pilot.tableBuilt && pilot.cacheCountSeen == cache->changes) return;
  pilot.tableBuilt = true;
  pilot.cacheCountSeen = cache->changes;
  cache->rowCards(row, pilot.scratch);
  if (!cards::samePilotCards(pilot.scratch, pilot.cards)) {
    pilot.cards = pilot.scratch;
    pilot.tableChanged = true;
  }
}

bool Cards::anyRowPilotRuns(int deck) const {
  for (int r = 0; r < kRows; ++r)
    if (const RowPilot* p = rowPilots_[static_cast<std::size_t>(deck * kRows + r)].get(); p && p->running) return true;
  return false;
}

void Cards::noteOwnRowLanding(int op) {
  if (op > 0 && op == rowPassHead_ + 1) rowPassHead_ = op;
}

void Cards::rowAutopilotPass(ServiceCtx& ctx) {
  StateTree& t = *ctx.tree;
  const Property* headProp = t.findProp(schema::swapOpsHeadPath());
  const int head = headProp ? schema::roundedValue(headProp->fval) : 0;
  const int previous = rowPassHead_;
  rowPassHead_ = head;
  std::optional<deck::SwapLog> log;
  for (int d = 0; d < kDecks; ++d) {
    if (!schema::isDeckLive(t, d) || !schema::deckHasLayers(t, d)) {
      for (int r = 0; r < kRows; ++r)
        if (RowPilot* p = rowPilots_[static_cast<std::size_t>(d * kRows + r)].get()) p->running = false;
      gridCaches_[static_cast<std::size_t>(d)].reset();
      continue;
    }
    if (schema::deckMode(t, d) == kRowPilotGrid) {
      if (previous >= 0 && previous != head && anyRowPilotRuns(d)) {
        if (!log) log = deck::SwapLog::read(t);
        stopMovedRowPilots(t, d, previous, head, *log);
      }
      for (int r = 0; r < kRows; ++r) rowAutopilot(ctx, d, r);
      continue;
    }
    for (int r = 0; r < kRows; ++r) {
      RowPilot* p = rowPilots_[static_cast<std::size_t>(d * kRows + r)].get();
      if (!p || !p->running) continue;
      p->running = p->hold = false;
      clearRowPilotStatus(t, d, r);
      std::cout << "Cards: " << rowPilotLabel(d, r) << " autopilot off" << std::endl;
    }
  }
}

void Cards::stopMovedRowPilots(StateTree& t, int deck, int previousHead, int head, const ovrak::deck::SwapLog& log) {
  std::array<bool, kRows> displaced{};
  bool any = false;
  for (int r = 0; r < kRows; ++r) {
    const RowPilot* p = rowPilots_[static_cast<std::size_t>(deck * kRows + r)].get();
    if (!p || !p->running) continue;
    displaced[std::size_t(r)] = head - previousHead >= ovrak::deck::SwapLog::kRing || log.remapRow(deck, r, previousHead) != r;
    any = any || displaced[std::size_t(r)];
  }
  if (!any) return;
  bool cleared = false;
  for (int r = 0; r < kRows; ++r)
    if (cards::autoPreviewCell(t, deck, r) >= 0) {
      cards::clearPreviewLayer(t, deck, r, history);
      cleared = true;
    }
  if (cleared) discardGridPreview(t, deck);
  for (int r = 0; r < kRows; ++r)
    if (displaced[std::size_t(r)]) rowAutopilotOff(t, deck, r, *rowPilots_[static_cast<std::size_t>(deck * kRows + r)]);
}

void Cards::rowAutopilot(ServiceCtx& ctx, int deck, int row) {
  StateTree& t = *ctx.tree;
  const int i = deck * kRows + row;
  bool enabled = false;
  if (const Property* e = t.findProp(rowSettingPath(i, kRkEnabled)))
    enabled = rowPilotBound(*e) ? boundValue(t, *e) >= 0.5f : e->fval != 0.f;
  enabled = enabled && cards::cellHasGenerator(t, deck, row, 0);
  std::unique_ptr<RowPilot>& slot = rowPilots_[static_cast<std::size_t>(i)];
  if (slot && (!enabled || slot->stoppedByPass)) {
    if (!enabled) slot->stoppedByPass = false;
    if (slot->running) rowAutopilotOff(t, deck, row, *slot);
    return;
  }
  if (!enabled) return;
  if (!slot) slot = std::make_unique<RowPilot>();
  RowPilot& pilot = *slot;

  int seed = 0;
  const cards::PilotSettings settings = rowAutopilotSettings(t, i, seed);
  refreshRowPilotCards(t, deck, row, pilot);
  const bool rowTaking = cards::isRowTaking(t, deck, row);
  const bool columnComing = rowPilotColumnComing(t, deck);
  const bool cellPreviewed = cards::previewCellOf(t, deck).first == row;
  const bool gate = rowAutopilotValue(t, i, kRkNextGate) >= 0.5f;
  const bool followDeck = settings.timing == cards::kPilotFollow;

  if (!pilot.running || seed != pilot.seedInUse) {
    if (rowTaking || columnComing) return;
    pilot.clock.restart(ctx.beats);
    pilot.settings = settings;
    pilot.seedInUse = seed;
    pilot.eligible = cards::eligibleSet(pilot.cards, settings);
    pilot.tableChanged = false;
    const int shown = cards::slotColumn(t, deck, row, 0);
    pilot.onAirColumn = cards::pilotPosOf(pilot.cards, shown) >= 0 ? shown : -1;
    const std::uint64_t seedWord =
        seed > 0 ? static_cast<std::uint64_t>(seed)
                 : (static_cast<std::uint64_t>(i) + 9) * 0x9E3779B97F4A7C15ull ^
                       static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    cards::startPilot(settings, pilot.cards, pilot.eligible, pilot.state, cards::pilotPosOf(pilot.cards, pilot.onAirColumn),
                      pilot.clock, seedWord, -1);
    pilot.running = true;
    pilot.hold = pilot.nextRequest = false;
    pilot.preRollTried = -1;
    pilot.lastGate = gate;
    std::cout << "Cards: " << rowPilotLabel(deck, row) << " autopilot on" << std::endl;
  } else {
    pilot.clock.advance(ctx.beats, ctx.dt, ctx.rate, pilot.hold);
    if (gate && !pilot.lastGate) pilot.nextRequest = true;
    pilot.lastGate = gate;
    if (!rowTaking) {
      bool choice = pilot.tableChanged || rowPilotChoiceDiffers(settings, pilot.settings);
      const bool timing = rowPilotTimingDiffers(settings, pilot.settings);
      pilot.settings = settings;
      if (pilot.onAirColumn >= 0 && cards::pilotPosOf(pilot.cards, pilot.onAirColumn) < 0) {
        pilot.onAirColumn = -1;
        choice = true;
      }
      if (choice) pilot.eligible = cards::eligibleSet(pilot.cards, settings);
      if (choice || timing) {
        pilot.state.current = cards::pilotPosOf(pilot.cards, pilot.onAirColumn);
        pilot.state.due = cards::dueMoment(settings, pilot.cards, pilot.state);
        if (choice) cards::chooseNext(settings, pilot.cards, pilot.eligible, pilot.state, pilot.state.current, -1);
      }
      pilot.tableChanged = false;
    }
  }

  const auto passPlayed = [&](bool taking) {
    return settings.end == 1 &&
           (pilot.state.finished || (!taking && pilot.state.next.ending && pilot.state.next.position < 0));
  };
  if (passPlayed(rowTaking)) {
    rowOnePassPlayed(t, deck, row, pilot);
    return;
  }
  const bool busy = rowTaking || columnComing || cellPreviewed || followDeck;
  cards::PilotGate gateRecord;
  gateRecord.held = pilot.hold;
  gateRecord.nextRequest = !busy && pilot.nextRequest;
  if (!busy) pilot.nextRequest = false;
  cards::DueReport report = cards::dueReport(settings, pilot.state, pilot.clock, gateRecord);
  if (!busy && report.due && pilot.state.next.position >= 0) {
    const float fadeBeats = rowPilotPlain(t, i, kRkFadeBeats);
    const Property* bpm = t.findProp(paths::tempoCurrentBpm());
    takeOverride_ = (settings.timing == cards::kPilotBars || settings.timing == cards::kPilotBeats) &&
                            fadeBeats > 0.f && bpm && bpm->fval > 0.f
                        ? cards::fadeSecondsForBeats(fadeBeats, bpm->fval)
                        : -1.f;
    const int column = pilot.state.next.id;
    const int outcome = triggerRowColumn(t, deck, row, column);
    takeOverride_ = -1.f;
    if (outcome <= 2)
      rowColumnOnAir(t, deck, row, column);
    else
      cards::startDwell(settings, pilot.cards, pilot.state, pilot.state.current, pilot.clock, false);
    if (passPlayed(cards::isRowTaking(t, deck, row))) {
      rowOnePassPlayed(t, deck, row, pilot);
      return;
    }
    gateRecord.nextRequest = false;
    report = cards::dueReport(settings, pilot.state, pilot.clock, gateRecord);
  }
  rowPreRoll(t, deck, row, pilot, report,
             cards::isRowTaking(t, deck, row) || rowPilotColumnComing(t, deck) || cellPreviewed || followDeck);

  int reason = cards::kReasonNone;
  if (pilot.hold)
    reason = cards::kReasonHeld;
  else if (columnComing)
    reason = cards::kReasonColumnComing;
  else if (rowTaking)
    reason = cards::kReasonTaking;
  else if (cellPreviewed)
    reason = cards::kReasonCellPreviewed;
  else if (followDeck)
    reason = cards::kReasonFollowNotLive;
  else if (pilot.state.next.position < 0)
    reason = pilot.state.next.reason;
  rowPilotStatus(t, deck, row, pilot.state, report, reason);
}

void Cards::rowColumnOnAir(StateTree& t, int deck, int row, int column) {
  RowPilot* pilot = rowPilots_[static_cast<std::size_t>(deck * kRows + row)].get();
  if (!pilot || !pilot->running) return;
  pilot->preRollTried = -1;
  refreshRowPilotCards(t, deck, row, *pilot);
  if (pilot->tableChanged) {
    pilot->eligible = cards::eligibleSet(pilot->cards, pilot->settings);
    pilot->tableChanged = false;
  }
  const int p = cards::pilotPosOf(pilot->cards, column);
  if (p < 0) return;
  cards::advancePilot(pilot->settings, pilot->cards, pilot->eligible, pilot->state, p, pilot->clock, -1);
  pilot->onAirColumn = column;
}

void Cards::rowPreRoll(StateTree& t, int deck, int row, RowPilot& pilot, const cards::DueReport& report, bool busy) {
  const int staged = cards::autoPreviewCell(t, deck, row);
  int next = -1;
  if (!busy && pilot.settings.preRoll && report.window && pilot.state.next.position >= 0) next = pilot.state.next.id;
  if (next >= 0 && next == staged) return;
  if (staged >= 0) {
    cards::clearPreviewLayer(t, deck, row, history);
    discardGridPreview(t, deck);
  }
  if (next < 0) {
    if (!busy) pilot.preRollTried = -1;
    return;
  }
  if (next == pilot.preRollTried) return;
  const cards::LayerContent cell = cards::rowCellContent(t, deck, next, row);
  if (schema::contentIsFilled(cell.content) &&
      !cards::contentsMatch(cell.content, cards::layerContentDoc(t, deck, row, 0).content) &&
      cards::ensureGridPreview(t, deck) && cards::cellHasGenerator(t, deck, row, 1)) {
    cards::setLayerContent(t, deck, row, cell.content, 1);
    cards::setSlotColumn(t, deck, row, 1, next);
    cards::refreshSharedFlags(t, deck);
    return;
  }
  pilot.preRollTried = next;
  // A preview side made only to find nothing to stage goes again.
  discardGridPreview(t, deck);
}

void Cards::rowAutopilotStep(StateTree& t, int deck, int row, int kind) {
  if (!requireDeck(t, deck)) return;
  const std::string label = rowPilotLabel(deck, row);
  RowPilot* pilot = static_cast<unsigned>(row) < unsigned(kRows)
                        ? rowPilots_[static_cast<std::size_t>(deck * kRows + row)].get()
                        : nullptr;
  if (!pilot || !pilot->running) {
    answer(t, false, label + ": the row's autopilot is off");
    return;
  }
  if (kind == 2) {
    pilot->hold = !pilot->hold;
    answer(t, true, label + (pilot->hold ? ": autopilot held" : ": autopilot released"));
    return;
  }
  pilot->nextRequest = true;
  answer(t, true, label + (kind == 0 ? ": autopilot next" : ": autopilot skip"));
}

void Cards::rowOnePassPlayed(StateTree& t, int deck, int row, RowPilot& pilot) {
  pilot.stoppedByPass = true;
  const Path& enabled = rowSettingPath(deck * kRows + row, kRkEnabled);
  if (const Property* p = t.findProp(enabled); p && p->fval != 0.f) t.setFloat(enabled, 0.f);
  std::cout << "Cards: " << rowPilotLabel(deck, row) << " autopilot: one pass played" << std::endl;
  rowAutopilotOff(t, deck, row, pilot);
}

void Cards::rowAutopilotOff(StateTree& t, int deck, int row, RowPilot& pilot) {
  pilot.running = pilot.hold = pilot.nextRequest = false;
  if (schema::deckMode(t, deck) == kRowPilotGrid && cards::autoPreviewCell(t, deck, row) >= 0) {
    cards::clearPreviewLayer(t, deck, row, history);
    discardGridPreview(t, deck);
  }
  clearRowPilotStatus(t, deck, row);
  std::cout << "Cards: " << rowPilotLabel(deck, row) << " autopilot off" << std::endl;
}

}  // namespace ovrak
