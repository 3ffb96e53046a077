#pragma once
// The cards of a deck in the state tree (compositor/decks/<d>/cards/list/<i>):
// the record of one card, reading and writing the list whole, card ids, the
// on-air and preview ids and the first cards of a new deck. Application thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace cards {

struct CardRecord {
  std::int32_t id = 0;
  std::string name;
  bool pinned = false;
  std::int32_t transition = 0;  // 0 the deck's, 1 Cut, 2 Crossfade
  float fadeSec = -1.f;         // negative: the deck's fade time
  std::string state;            // the look's text; empty while the look is in the deck
  std::string extras;
  std::int32_t thumbStamp = 0;
  std::string cells;
  std::string cellStamps;
  bool exclude = false;
  float dwell = -1.f;
  float weight = 1.f;
  std::int32_t follow = -1;
  friend bool operator==(const CardRecord&, const CardRecord&) = default;
};

inline constexpr int kCardIdMax = 1'000'000'000;
inline constexpr int kSeedCards = 8;

// "Default", "Cut", "Crossfade": one list shared by every card node.
std::shared_ptr<const std::vector<std::string>> transitionNames();

// Creates card <index> of the deck where missing and (re)sets every key's
// type, range, flags and default value.
void declareCard(StateTree& tree, int deck, int index);
std::vector<CardRecord> readCard(const StateTree& tree, int deck);
// Replaces the list by `cards`, clamping as stored; one touch publishes it.
void writeCards(StateTree& tree, int deck, const std::vector<CardRecord>& cards);
int nextCardId(StateTree& tree, int deck);
int onAirId(const StateTree& tree, int deck);
int previewId(const StateTree& tree, int deck);
int indexOfCard(const std::vector<CardRecord>& cards, int id);
int onAirIndex(const StateTree& tree, int deck, const std::vector<CardRecord>& cards);
// Puts keys, ids, count and positions in order; true when it rewrote "card".
bool reconcileCards(StateTree& tree, int deck, bool keepCard);
bool needsSeed(const StateTree& tree, int deck);
void seedCards(StateTree& tree, int deck);

Path cardKeyPath(int deck, int index, std::string_view key);
Path cardAutoKeyPath(int deck, int index, std::string_view key);
const Path& cardsCountPath(int deck);
const Path& nextIdPath(int deck);

}  // namespace cards
}  // namespace ovrak
