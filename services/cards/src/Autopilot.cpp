// The deck autopilots: settings, the card table, the per-tick driver, the
// pre-roll, the pads and the status readouts.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iostream>

#include "DeckPilot.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/LibraryItem.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Declare.h"

namespace ovrak {

namespace {

constexpr int kPilotGrid = 2;

// Every autopilot key the service reads or writes, with its path cached for
// the eight decks and for the active deck's alias (index 8).
enum PilotKey : int {
  kPkEnabled, kPkMode, kPkTiming, kPkDwell, kPkJitter, kPkPhrase, kPkRangeIn, kPkRangeOut, kPkSkipBlank,
  kPkSkipMissing, kPkPreRoll, kPkLead, kPkFadeBeats, kPkFollowDeck, kPkFollowPick, kPkEnd, kPkEndCard, kPkSeed,
  kPkNextGate, kPkNextPos, kPkNextId, kPkRemaining, kPkProgress, kPkPass, kPkHolding, kPkReason, kPkCount
};
constexpr const char* kPilotKeyNames[kPkCount] = {
    "enabled", "mode", "timing", "dwell", "jitter", "phrase", "rangeIn", "rangeOut", "skipBlank",
    "skipMissing", "preRoll", "lead", "fadeBeats", "followDeck", "followPick", "end", "endCard", "seed",
    "nextGate", "nextPos", "nextId", "remaining", "progress", "pass", "holding", "reason"};
constexpr int kPilotActive = 8;

const Path& pilotKeyPath(int deck, PilotKey key) {
  static const auto table = [] {
    std::array<std::array<Path, kPkCount>, 9> out;
    for (int d = 0; d <= kPilotActive; ++d) {
      Path node = d == kPilotActive ? Path{keys::compositor(), keys::active()} : schema::deckPath(d);
      node.push_back(keys::autopilot());
      for (int k = 0; k < kPkCount; ++k)
        out[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)] =
            paths::withSeg(node, Seg(keys::intern(kPilotKeyNames[k])));
    }
    return out;
  }();
  return table[static_cast<std::size_t>(deck)][static_cast<std::size_t>(key)];
}

bool pilotBound(const Property& p) {
  return std::any_of(p.binds.begin(), p.binds.end(), [](PathId id) { return bool(id); });
}

float pilotPlain(const StateTree& t, int deck, PilotKey key) {
  const Property* p = t.findProp(pilotKeyPath(deck, key));
  return p ? p->fval : 0.f;
}

int pilotRound(float v) { return std::isfinite(v) ? static_cast<int>(std::lround(v)) : 0; }

void pilotWrite(StateTree& t, int deck, PilotKey key, float v) {
  const Path& p = pilotKeyPath(deck, key);
  if (const Property* prop = t.findProp(p); prop && prop->fval != v) t.setFloat(p, v);
}

void pilotWriteText(StateTree& t, int deck, PilotKey key, const char* text) {
  const Path& p = pilotKeyPath(deck, key);
  if (const Property* prop = t.findProp(p); prop && prop->sval != text) t.setText(p, text);
}

const Path& pilotPreviewOwnerPath(int deck) {
  static const auto table = [] {
    std::array<Path, Cards::kDecks> out;
    for (int d = 0; d < Cards::kDecks; ++d)
      out[static_cast<std::size_t>(d)] = paths::withSeg(schema::deckCardsPath(d), Seg(keys::intern("previewOwner")));
    return out;
  }();
  return table[static_cast<std::size_t>(deck)];
}

const Path& pilotListPath(int deck) {
  static const auto table = [] {
    std::array<Path, Cards::kDecks> out;
    for (int d = 0; d < Cards::kDecks; ++d)
      out[static_cast<std::size_t>(d)] = paths::withSeg(schema::deckCardsPath(d), Seg(keys::intern("list")));
    return out;
  }();
  return table[static_cast<std::size_t>(deck)];
}

const Path& pilotTakeTickPath(int deck) {
  static const auto table = [] {
    std::array<Path, Cards::kDecks> out;
    for (int d = 0; d < Cards::kDecks; ++d)
      out[static_cast<std::size_t>(d)] = Path{Seg(keys::intern("debug")), Seg(keys::intern("cards")),
                                              Seg(keys::intern("takeTick")), Seg(keys::intern(std::to_string(d)))};
    return out;
  }();
  return table[static_cast<std::size_t>(deck)];
}


bool pilotGridDeck(const StateTree& t, int deck) { return schema::deckMode(t, deck) == kPilotGrid; }

bool pilotLive(const StateTree& t, int deck) {
  return schema::isDeckLive(t, deck) && schema::deckHasLayers(t, deck) && !pilotGridDeck(t, deck);
}

// Settings whose change makes a new choice, and those that restart the dwell.
bool pilotChoiceShapeDiffers(const cards::PilotSettings& a, const cards::PilotSettings& b) {
  return a.mode != b.mode || a.rangeIn != b.rangeIn || a.rangeOut != b.rangeOut || a.skipBlank != b.skipBlank ||
         a.skipMissing != b.skipMissing || a.followPick != b.followPick || a.end != b.end || a.endCard != b.endCard;
}
bool pilotEligibilityDiffers(const cards::PilotSettings& a, const cards::PilotSettings& b) {
  return a.rangeIn != b.rangeIn || a.rangeOut != b.rangeOut || a.skipBlank != b.skipBlank ||
         a.skipMissing != b.skipMissing;
}
bool pilotDwellDiffers(const cards::PilotSettings& a, const cards::PilotSettings& b) {
  return a.timing != b.timing || a.dwell != b.dwell || a.jitter != b.jitter || a.phrase != b.phrase;
}

std::string pilotIdentityOf(const LibraryItem& item) { return item.kind == 3 ? item.path : item.name; }

}  // namespace

void Cards::noteGeneratorIdentity(const std::string& identity, bool present) {
  if (identity.empty()) return;
  const bool changed = present ? knownGenerators_.insert(identity).second : knownGenerators_.erase(identity) > 0;
  if (changed) ++availabilityGeneration_;
}

void Cards::subscribePilots() {
  if (!bus) return;
  bus->subscribe<GeneratorAppeared>(
      [this](const GeneratorAppeared& e) { noteGeneratorIdentity(pilotIdentityOf(e.item), true); });
  bus->subscribe<GeneratorChanged>(
      [this](const GeneratorChanged& e) { noteGeneratorIdentity(pilotIdentityOf(e.item), true); });
  bus->subscribe<GeneratorVanished>([this](const GeneratorVanished& e) {
    noteGeneratorIdentity(e.kind == 3 ? e.path : e.name, false);
  });
}

float Cards::boundValue(const StateTree& t, const Property& prop) {
  if (!pilotBound(prop)) return prop.fval;
  if (bindsPrimedTick_ != tickCount) {
    bindsPrimedTick_ = tickCount;
    ++binds_.epoch;
    binds_.refresh(t);
  }
  const BoundValue b = binds_.resolve(t, prop);
  return b.resolved ? b.value : prop.fval;
}

float Cards::autopilotValue(const StateTree& t, int deck, int key) {
  const Property* own = t.findProp(pilotKeyPath(deck, static_cast<PilotKey>(key)));
  if (!own) return 0.f;
  if (pilotBound(*own)) return boundValue(t, *own);
  const Property* alias = t.findProp(pilotKeyPath(kPilotActive, static_cast<PilotKey>(key)));
  if (alias && pilotBound(*alias)) {
    if (activeDeck(t) == deck) {
      // The deck's prop read through the alias's binds.
      Property through = *own;
      through.binds = alias->binds;
      through.bindMin = alias->bindMin;
      through.bindMax = alias->bindMax;
      through.bindThreshold = alias->bindThreshold;
      return boundValue(t, through);
    }
  }
  return own->fval;
}

bool Cards::autopilotEnabled(const StateTree& t, int deck) {
  const Property* own = t.findProp(pilotKeyPath(deck, kPkEnabled));
  if (!own) return false;
  if (pilotBound(*own)) return boundValue(t, *own) >= 0.5f;
  if (const Property* alias = t.findProp(pilotKeyPath(kPilotActive, kPkEnabled)); alias && pilotBound(*alias))
    return autopilotValue(t, deck, kPkEnabled) >= 0.5f;
  return own->fval != 0.f;
}

cards::PilotSettings Cards::autopilotSettings(const StateTree& t, int deck, int& seed) {
  static constexpr int kPhrases[] = {1, 2, 4, 8, 16};
  cards::PilotSettings s;
  s.mode = std::clamp(pilotRound(autopilotValue(t, deck, kPkMode)), 0, 5);
  s.timing = std::clamp(pilotRound(autopilotValue(t, deck, kPkTiming)), 0, 4);
  const float dwell = autopilotValue(t, deck, kPkDwell);
  s.dwell = dwell > 0.f ? dwell : 0.f;
  s.jitter = std::clamp(autopilotValue(t, deck, kPkJitter) / 100.f, 0.f, 1.f);
  s.phrase = kPhrases[std::clamp(pilotRound(pilotPlain(t, deck, kPkPhrase)), 0, 4)];
  s.rangeIn = pilotRound(pilotPlain(t, deck, kPkRangeIn));
  s.rangeOut = pilotRound(pilotPlain(t, deck, kPkRangeOut));
  s.skipBlank = pilotPlain(t, deck, kPkSkipBlank) != 0.f;
  s.skipMissing = pilotPlain(t, deck, kPkSkipMissing) != 0.f;
  s.preRoll = pilotPlain(t, deck, kPkPreRoll) != 0.f;
  s.lead = pilotPlain(t, deck, kPkLead);
  s.end = std::clamp(pilotRound(pilotPlain(t, deck, kPkEnd)), 0, 1);
  s.endCard = pilotRound(pilotPlain(t, deck, kPkEndCard));
  s.followPick = std::clamp(pilotRound(pilotPlain(t, deck, kPkFollowPick)), 0, 1);
  seed = pilotRound(pilotPlain(t, deck, kPkSeed));
  return s;
}

void Cards::refreshPilotCards(const StateTree& t, int deck, DeckPilot& pilot, bool withAvailability) {
  const StateNode* list = t.findNode(pilotListPath(deck));
  const std::uint64_t version = list ? list->version : 0;
  const bool availabilityChanged = withAvailability != pilot.withAvailability ||
                                   (withAvailability && availabilityGeneration_ != pilot.availabilityGeneration);
  if (pilot.tableValid && version == pilot.listVersion && !availabilityChanged) return;
  pilot.tableValid = true;
  pilot.listVersion = version;
  pilot.withAvailability = withAvailability;
  pilot.availabilityGeneration = availabilityGeneration_;
  const std::vector<cards::CardRecord> records = cards::readCard(t, deck);
  cards::GeneratorAvailability view;
  view.known = &knownGenerators_;
  cards::fillPilotCards(records, pilot.contentCache, pilot.scratch, withAvailability ? &view : nullptr, false);
  if (!cards::samePilotCards(pilot.scratch, pilot.cards)) {
    pilot.cards = pilot.scratch;
    pilot.tableChanged = true;
  }
}

void Cards::noteTake(StateTree& t, int deck, int pos) {
  const std::size_t d = static_cast<std::size_t>(deck);
  ++takeCounter_[d];
  lastTakenPos_[d] = pos;
  if (const Property* p = t.findProp(pilotTakeTickPath(deck)))
    if (const float v = static_cast<float>(frameSerial % 1'000'000); p->fval != v) t.setFloat(pilotTakeTickPath(deck), v);
  // The rows of a Grid deck learn the column that is coming to all of them.
  if (pos < 0 || !pilotGridDeck(t, deck) || !anyRowPilotRuns(deck)) return;
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (pos >= static_cast<int>(list.size())) return;
  for (int r = 0; r < kRows; ++r)
    if (cards::cellHasGenerator(t, deck, r, 0)) rowColumnOnAir(t, deck, r, list[static_cast<std::size_t>(pos)].id);
}

void Cards::pilotTookCard(StateTree& t, int deck, int pos) {
  DeckPilot* pilot = pilots_[static_cast<std::size_t>(deck)].get();
  if (!pilot || !pilot->running) return;
  pilot->preRollTried = -1;
  refreshPilotCards(t, deck, *pilot, pilot->settings.skipMissing);
  if (pilot->tableChanged) {
    pilot->eligible = cards::eligibleSet(pilot->cards, pilot->settings);
    pilot->tableChanged = false;
  }
  int id = -1;
  bool named = false;
  if (pos >= 0) {
    const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
    if (pos < static_cast<int>(list.size())) {
      id = list[static_cast<std::size_t>(pos)].id;
      named = true;
    }
  }
  if (!named) id = cards::previewId(t, deck);
  const int p = cards::pilotPosOf(pilot->cards, id);
  if (p < 0) return;
  int follow = -1;
  if (pilot->settings.timing == cards::kPilotFollow && pilot->settings.followPick == 1 && pilot->followDeck >= 0)
    if (const DeckPilot* leader = pilots_[static_cast<std::size_t>(pilot->followDeck)].get(); leader && leader->running)
      follow = leader->state.next.position;
  pilot->followPos = follow;
  cards::advancePilot(pilot->settings, pilot->cards, pilot->eligible, pilot->state, p, pilot->clock, follow);
  pilot->onAirId = cards::pilotIdAt(pilot->cards, p);
}

void Cards::deckAutopilotPass(ServiceCtx& ctx) {
  StateTree& t = *ctx.tree;
  std::array<bool, kDecks> live{}, enabled{};
  std::array<int, kDecks> followed{}, problem{}, depth{};
  bool anyFollows = false;
  for (int d = 0; d < kDecks; ++d) {
    const std::size_t i = static_cast<std::size_t>(d);
    followed[i] = -1;
    live[i] = pilotLive(t, d);
    if (!live[i]) {
      if (DeckPilot* p = pilots_[i].get()) p->running = p->ownsPreview = false;
      continue;
    }
    enabled[i] = autopilotEnabled(t, d);
    const DeckPilot* p = pilots_[i].get();
    if (!enabled[i] || (p && p->stoppedByPass)) continue;
    if (std::clamp(pilotRound(autopilotValue(t, d, kPkTiming)), 0, 4) != cards::kPilotFollow) continue;
    const int f = pilotRound(pilotPlain(t, d, kPkFollowDeck));
    if (f == d) {
      problem[i] = cards::kReasonFollowLoop;
    } else if (f >= 0 && f < kDecks && pilotLive(t, f)) {
      followed[i] = f;
      anyFollows = true;
    } else {
      problem[i] = cards::kReasonFollowNotLive;
    }
  }
  std::array<int, kDecks> order{0, 1, 2, 3, 4, 5, 6, 7};
  if (anyFollows) {
    for (int d = 0; d < kDecks; ++d) {
      int steps = 0;
      for (int at = followed[static_cast<std::size_t>(d)]; at >= 0 && steps <= kDecks;
           at = followed[static_cast<std::size_t>(at)]) {
        ++steps;
        if (at == d) {
          problem[static_cast<std::size_t>(d)] = cards::kReasonFollowLoop;
          break;
        }
      }
      depth[static_cast<std::size_t>(d)] = steps;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return depth[static_cast<std::size_t>(a)] < depth[static_cast<std::size_t>(b)]; });
  }
  for (int d : order)
    if (live[static_cast<std::size_t>(d)])
      autopilotOn(ctx, d, enabled[static_cast<std::size_t>(d)], followed[static_cast<std::size_t>(d)],
                  problem[static_cast<std::size_t>(d)]);
}

void Cards::releasePreview(StateTree& t, int deck, DeckPilot& pilot) {
  if (!pilot.ownsPreview || cards::isTaking(t, deck)) return;
  pilot.ownsPreview = false;
  if (const Property* p = t.findProp(pilotPreviewOwnerPath(deck)); p && p->fval != 0.f)
    t.setFloat(pilotPreviewOwnerPath(deck), 0.f);
}

void Cards::autopilotOn(ServiceCtx& ctx, int deck, bool enabled, int followed, int followProblem) {
  StateTree& t = *ctx.tree;
  std::unique_ptr<DeckPilot>& slot = pilots_[static_cast<std::size_t>(deck)];
  if (!enabled || (slot && slot->stoppedByPass)) {
    if (!slot) return;
    if (!enabled) slot->stoppedByPass = false;
    if (slot->running) autopilotOff(t, deck, *slot);
    releasePreview(t, deck, *slot);
    return;
  }
  if (!slot) slot = std::make_unique<DeckPilot>();
  DeckPilot& pilot = *slot;
  pilot.ownsPreview = true;
  if (const Property* p = t.findProp(pilotPreviewOwnerPath(deck)); p && p->fval != 1.f)
    t.setFloat(pilotPreviewOwnerPath(deck), 1.f);
  if (followed != pilot.followDeck && followed >= 0) pilot.leaderTakes = takeCounter_[static_cast<std::size_t>(followed)];
  pilot.followDeck = followed;
  pilot.followProblem = followProblem;
  int seed = 0;
  const cards::PilotSettings settings = autopilotSettings(t, deck, seed);
  refreshPilotCards(t, deck, pilot, settings.skipMissing);
  const int onAirId = cards::onAirId(t, deck);
  bool busy = cards::isTaking(t, deck);
  const bool gate = autopilotValue(t, deck, kPkNextGate) >= 0.5f;
  const DeckPilot* leader = followed >= 0 ? pilots_[static_cast<std::size_t>(followed)].get() : nullptr;
  const bool leaderRuns = leader && leader->running;
  const int leaderNext = leaderRuns ? leader->state.next.position : -1;
  const auto followPosition = [&] {
    return settings.timing == cards::kPilotFollow && settings.followPick == 1 ? leaderNext : -1;
  };

  if (!pilot.running || seed != pilot.seedInForce) {
    if (busy) return;
    pilot.clock.restart(ctx.beats);
    pilot.settings = settings;
    pilot.seedInForce = seed;
    pilot.eligible = cards::eligibleSet(pilot.cards, settings);
    pilot.tableChanged = false;
    const std::uint64_t seedWord =
        seed > 0 ? static_cast<std::uint64_t>(seed)
                 : (static_cast<std::uint64_t>(deck) + 1) * 0x9E3779B97F4A7C15ull ^
                       static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    pilot.followPos = followPosition();
    cards::startPilot(settings, pilot.cards, pilot.eligible, pilot.state, cards::pilotPosOf(pilot.cards, onAirId),
                      pilot.clock, seedWord, pilot.followPos);
    pilot.onAirId = onAirId;
    pilot.running = true;
    pilot.hold = pilot.nextRequest = false;
    pilot.preRollTried = -1;
    pilot.lastGate = gate;
    if (followed >= 0) pilot.leaderTakes = takeCounter_[static_cast<std::size_t>(followed)];
    std::cout << "Cards: " << cards::deckLabel(deck) << " autopilot on" << std::endl;
  } else {
    pilot.clock.advance(ctx.beats, ctx.dt, ctx.rate, pilot.hold);
    if (gate && !pilot.lastGate) pilot.nextRequest = true;
    pilot.lastGate = gate;
    if (!busy) {
      const bool reshape = pilot.tableChanged || pilotChoiceShapeDiffers(settings, pilot.settings);
      const bool redwell = pilotDwellDiffers(settings, pilot.settings);
      if (pilot.tableChanged || pilotEligibilityDiffers(settings, pilot.settings))
        pilot.eligible = cards::eligibleSet(pilot.cards, settings);
      pilot.tableChanged = false;
      pilot.settings = settings;
      if (onAirId != pilot.onAirId) {
        pilot.onAirId = onAirId;
        pilot.followPos = followPosition();
        cards::advancePilot(settings, pilot.cards, pilot.eligible, pilot.state, cards::pilotPosOf(pilot.cards, onAirId),
                            pilot.clock, pilot.followPos);
      } else {
        if (redwell)
          cards::startDwell(settings, pilot.cards, pilot.state, pilot.state.current, pilot.clock, false);
        if (reshape)
          cards::chooseNext(settings, pilot.cards, pilot.eligible, pilot.state, pilot.state.current, pilot.followPos);
      }
    }
  }

  cards::PilotGate gateRecord;
  gateRecord.held = pilot.hold;
  gateRecord.nextRequest = pilot.nextRequest;
  if (settings.timing == cards::kPilotFollow && followed >= 0) {
    const std::uint64_t leaderTakes = takeCounter_[static_cast<std::size_t>(followed)];
    gateRecord.followedTook = leaderTakes != pilot.leaderTakes;
    pilot.leaderTakes = leaderTakes;
    gateRecord.followedRuns = leaderRuns;
    if (leaderRuns) {
      gateRecord.followedWindow = leader->leaderWindow;
      gateRecord.followedRemaining = leader->leaderRemaining;
      gateRecord.followedProgress = leader->leaderProgress;
    }
    if (settings.followPick == 1) {
      const int f = gateRecord.followedTook ? lastTakenPos_[static_cast<std::size_t>(followed)] : leaderNext;
      if (f != pilot.followPos && !busy) {
        pilot.followPos = f;
        cards::chooseNext(settings, pilot.cards, pilot.eligible, pilot.state, pilot.state.current, f);
      }
    }
  }

  const auto passPlayed = [&] {
    return settings.end == 1 &&
           (pilot.state.finished || (!busy && pilot.state.next.ending && pilot.state.next.position < 0));
  };
  if (passPlayed()) {
    onePassPlayed(t, deck, pilot);
    return;
  }
  cards::DueReport report = cards::dueReport(settings, pilot.state, pilot.clock, gateRecord);
  if (!busy && report.due && pilot.state.next.position >= 0) {
    const float fadeBeats = pilotPlain(t, deck, kPkFadeBeats);
    const Property* bpm = t.findProp(paths::tempoCurrentBpm());
    takeOverride_ = (settings.timing == cards::kPilotBars || settings.timing == cards::kPilotBeats) && fadeBeats > 0.f &&
                            bpm && bpm->fval > 0.f
                        ? cards::fadeSecondsForBeats(fadeBeats, bpm->fval)
                        : -1.f;
    const std::uint64_t before = takeCounter_[static_cast<std::size_t>(deck)];
    pilot.nextRequest = false;
    goToCard(t, deck, pilot.state.next.position);
    takeOverride_ = -1.f;
    syncCardSelection(t, deck);
    if (takeCounter_[static_cast<std::size_t>(deck)] == before)
      cards::startDwell(settings, pilot.cards, pilot.state, pilot.state.current, pilot.clock, false);
    busy = cards::isTaking(t, deck);
    if (passPlayed()) {
      onePassPlayed(t, deck, pilot);
      return;
    }
    gateRecord.nextRequest = false;
    gateRecord.followedTook = false;
    report = cards::dueReport(settings, pilot.state, pilot.clock, gateRecord);
  }
  if (!busy) preRoll(t, deck, pilot, report.window);
  autopilotStatus(t, deck, pilot, report.remaining, report.progress);
  const int nextPos = pilot.state.next.position;
  pilot.leaderWindow = nextPos >= 0 && report.window;
  pilot.leaderRemaining = report.remaining;
  pilot.leaderProgress = report.progress;
}

void Cards::preRoll(StateTree& t, int deck, DeckPilot& pilot, bool window) {
  const cards::PilotNext& next = pilot.state.next;
  if (pilot.settings.preRoll && window && next.position >= 0 && next.id >= 0) {
    if (schema::hasPreviewSide(t, deck) && cards::previewId(t, deck) == next.id) return;
    if (pilot.preRollTried == next.id) return;
    applySelect(t, deck, next.position);
    syncCardSelection(t, deck);
    if (schema::hasPreviewSide(t, deck) && cards::previewId(t, deck) == next.id)
      std::cout << "Cards: " << cards::deckLabel(deck) << " autopilot pre-rolling card " << next.position + 1
                << std::endl;
    else
      pilot.preRollTried = next.id;
    return;
  }
  pilot.preRollTried = -1;
  if (schema::hasPreviewSide(t, deck)) {
    resetDeckTake(t, deck);
    syncCardSelection(t, deck);
  }
}

void Cards::autopilotStep(StateTree& t, int deck, int kind) {
  if (!requireDeck(t, deck)) return;
  DeckPilot* pilot = pilots_[static_cast<std::size_t>(deck)].get();
  if (!pilot || !pilot->running) {
    answer(t, false, cards::deckLabel(deck) + ": the autopilot is off");
    return;
  }
  if (kind == 2) {
    pilot->hold = !pilot->hold;
    answer(t, true, cards::deckLabel(deck) + (pilot->hold ? ": autopilot held" : ": autopilot released"));
    return;
  }
  pilot->nextRequest = true;
  answer(t, true, cards::deckLabel(deck) + (kind == 0 ? ": autopilot next" : ": autopilot skip"));
}

void Cards::onePassPlayed(StateTree& t, int deck, DeckPilot& pilot) {
  pilot.stoppedByPass = true;
  pilotWrite(t, deck, kPkEnabled, 0.f);
  std::cout << "Cards: " << cards::deckLabel(deck) << " autopilot: one pass played" << std::endl;
  autopilotOff(t, deck, pilot);
  releasePreview(t, deck, pilot);
}

void Cards::autopilotOff(StateTree& t, int deck, DeckPilot& pilot) {
  pilot.running = pilot.hold = pilot.nextRequest = false;
  pilot.leaderWindow = false;
  pilotWrite(t, deck, kPkNextPos, -1.f);
  pilotWrite(t, deck, kPkNextId, -1.f);
  pilotWrite(t, deck, kPkRemaining, -1.f);
  pilotWrite(t, deck, kPkProgress, 0.f);
  pilotWrite(t, deck, kPkPass, 0.f);
  pilotWrite(t, deck, kPkHolding, 0.f);
  pilotWriteText(t, deck, kPkReason, "");
  std::cout << "Cards: " << cards::deckLabel(deck) << " autopilot off" << std::endl;
}

void Cards::autopilotStatus(StateTree& t, int deck, DeckPilot& pilot, double remaining, float progress) {
  const cards::PilotNext& next = pilot.state.next;
  int reason = cards::kReasonNone;
  if (pilot.hold)
    reason = cards::kReasonHeld;
  else if (cards::isTaking(t, deck))
    reason = cards::kReasonTaking;
  else if (pilot.settings.timing == cards::kPilotFollow && pilot.followProblem != 0)
    reason = pilot.followProblem;
  else if (next.position < 0)
    reason = next.reason;
  pilotWrite(t, deck, kPkNextPos, static_cast<float>(next.position));
  pilotWrite(t, deck, kPkNextId, static_cast<float>(next.position >= 0 ? next.id : -1));
  pilotWrite(t, deck, kPkRemaining, remaining < 0.0 ? -1.f : static_cast<float>(std::round(remaining * 100.0) / 100.0));
  pilotWrite(t, deck, kPkProgress, static_cast<float>(std::round(static_cast<double>(progress) * 1000.0) / 1000.0));
  pilotWrite(t, deck, kPkPass, static_cast<float>(pilot.state.passDone ? pilot.state.passes : pilot.state.passes + 1));
  pilotWrite(t, deck, kPkHolding, reason != cards::kReasonNone ? 1.f : 0.f);
  pilotWriteText(t, deck, kPkReason, cards::pilotReasonText(reason));
}

}  // namespace ovrak
