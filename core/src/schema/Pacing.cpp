#include <array>
#include <string_view>

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/KeyPathTables.h"

namespace ovrak::schema {

using namespace dk;

namespace {

void declarePacingGroup(StateTree& tree, PathView node, bool follow) {
  KeyPath p(node);
  declareValue(tree, p({keys::enabled()}), PropType::Bool, 0);
  declareOption(tree, p({keys::mode()}), 0, autopilotOrderOptions());
  declareOption(tree, p({timing()}), 0, autopilotTimingOptions());
  declareValue(tree, p({dwell()}), PropType::Float, 4, 0, 9999);
  declareValue(tree, p({jitter()}), PropType::Float, 0, 0, 100);
  if (follow) declareValue(tree, p({followDeck()}), PropType::Int, -1, -1, 7);
  declareValue(tree, p({keys::nextGate()}), PropType::Bool, 0);
}

void declareExtendedGroup(StateTree& tree, PathView node, bool follow) {
  KeyPath p(node);
  declareOption(tree, p({phrase()}), 0, autopilotPhraseOptions(), kNoBind);
  declareValue(tree, p({rangeIn()}), PropType::Int, 0, 0, kCounterMax, kNoBind);
  declareValue(tree, p({rangeOut()}), PropType::Int, -1, -1, kCounterMax, kNoBind);
  declareValue(tree, p({skipBlank()}), PropType::Bool, 1, kNoBind);
  declareValue(tree, p({skipMissing()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({preRoll()}), PropType::Bool, 1, kNoBind);
  declareValue(tree, p({lead()}), PropType::Float, 1, 0, 64, kNoBind);
  declareValue(tree, p({fadeBeats()}), PropType::Float, 0, 0, 64, kNoBind);
  if (follow) declareOption(tree, p({followPick()}), 0, autopilotPickOptions(), kNoBind);
  declareOption(tree, p({end()}), 0, autopilotEndOptions(), kNoBind);
  declareValue(tree, p({endCard()}), PropType::Int, -1, -1, kCounterMax, kNoBind);
  declareValue(tree, p({seed()}), PropType::Int, 0, 0, kCounterMax, kNoBind);
}

void declareStatusGroup(StateTree& tree, PathView node) {
  KeyPath p(node);
  declareValue(tree, p({nextPos()}), PropType::Int, -1, -1, kCounterMax, kReadoutFlags);
  declareValue(tree, p({nextId()}), PropType::Int, -1, -1, kCounterMax, kReadoutFlags);
  declareValue(tree, p({remaining()}), PropType::Float, -1, -1, kCounterMax, kReadoutFlags);
  declareValue(tree, p({progress()}), PropType::Float, 0, 0, 1, kReadoutFlags);
  declareValue(tree, p({keys::pass()}), PropType::Int, 0, 0, kCounterMax, kReadoutFlags);
  declareValue(tree, p({holding()}), PropType::Bool, 0, kReadoutFlags);
  declareText(tree, p({reason()}), "", kReadoutFlags);
}

const Path& activePilotNode() {
  static const Path p{keys::compositor(), keys::active(), keys::autopilot()};
  return p;
}
Path deckPilotNode(int deck) {
  Path p = deckPath(deck);
  p.push_back(keys::autopilot());
  return p;
}
Path rowPilotNode(int layerSlot) {
  Path p = slotPath(layerSlot);
  p.push_back(keys::autopilot());
  return p;
}

constexpr std::array<std::string_view, 10> kActivePilotKeys = {
    "enabled", "mode", "timing", "dwell", "jitter", "followDeck", "nextGate", "next", "skip", "hold"};
constexpr std::array<std::string_view, 28> kDeckPilotKeys = {
    "enabled",  "mode",     "timing",   "dwell",    "jitter",    "phrase",   "rangeIn",
    "rangeOut", "skipBlank", "skipMissing", "preRoll", "lead",   "fadeBeats", "followDeck",
    "followPick", "endCard", "seed",     "nextGate", "next",     "skip",      "hold",
    "nextPos",  "nextId",   "remaining", "progress", "pass",     "holding",   "reason"};
constexpr std::array<std::string_view, 16> kRowPilotKeys = {
    "enabled", "mode",    "timing",    "dwell",       "jitter",  "nextGate", "phrase", "rangeIn",
    "rangeOut", "skipBlank", "skipMissing", "preRoll", "lead",   "fadeBeats", "endCard", "seed"};

// A cached path for a listed key, else base() + key parked in the scratch slot.
template <class Base>
const Path& keyedOrScratch(const paths::KeyPathTable* table, std::string_view key, Base&& base) {
  const Seg k(keys::intern(key));
  if (table)
    if (const Path* hit = paths::findKeyPath(*table, k)) return *hit;
  Path p = base();
  p.push_back(k);
  return paths::scratch(std::move(p));
}
}  // namespace

void declareActivePacing(StateTree& tree, bool follow) { declarePacingGroup(tree, activePilotNode(), follow); }
void declareDeckPacing(StateTree& tree, int deck, bool follow) {
  declarePacingGroup(tree, deckPilotNode(deck), follow);
}
void declareRowPacing(StateTree& tree, int layerSlot, bool follow) {
  declarePacingGroup(tree, rowPilotNode(layerSlot), follow);
}

void declareDeckPilotSettings(StateTree& tree, int deck, bool follow) {
  declareDeckPacing(tree, deck, follow);
  declareExtendedGroup(tree, deckPilotNode(deck), follow);
}

void declareRowPilotSettings(StateTree& tree, int layerSlot, bool follow) {
  declareRowPacing(tree, layerSlot, follow);
  declareExtendedGroup(tree, rowPilotNode(layerSlot), follow);
}

void declareDeckAutopilot(StateTree& tree, int deck) {
  declareDeckPilotSettings(tree, deck, true);
  declareStatusGroup(tree, deckPilotNode(deck));
}

const Path& activePilotKeyPath(std::string_view key) {
  static const paths::KeyPathTable table = paths::keyPathTable(activePilotNode(), kActivePilotKeys);
  return keyedOrScratch(&table, key, [] { return activePilotNode(); });
}

const Path& deckPilotKeyPath(int deck, std::string_view key) {
  static const auto tables = [] {
    std::array<paths::KeyPathTable, 8> t;
    for (std::size_t d = 0; d < t.size(); ++d) t[d] = paths::keyPathTable(deckPilotNode(int(d)), kDeckPilotKeys);
    return t;
  }();
  const bool inTable = static_cast<unsigned>(deck) < tables.size();
  return keyedOrScratch(inTable ? &tables[static_cast<std::size_t>(deck)] : nullptr, key,
                        [deck] { return deckPilotNode(deck); });
}

const Path& rowPilotKeyPath(int layerSlot, std::string_view key) {
  static const auto tables = [] {
    std::array<paths::KeyPathTable, 256> t;
    for (std::size_t s = 0; s < t.size(); ++s) t[s] = paths::keyPathTable(rowPilotNode(int(s)), kRowPilotKeys);
    return t;
  }();
  const bool inTable = static_cast<unsigned>(layerSlot) < tables.size();
  return keyedOrScratch(inTable ? &tables[static_cast<std::size_t>(layerSlot)] : nullptr, key,
                        [layerSlot] { return rowPilotNode(layerSlot); });
}

}  // namespace ovrak::schema
