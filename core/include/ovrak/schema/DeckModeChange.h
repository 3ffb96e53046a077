#pragma once
// What switching a deck between Layers, Routing and Grid keeps and loses, and
// the sentence that says it. Read only; any thread that keeps the tree unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {
class StateTree;

namespace schema {

struct DeckModeChange {
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::int32_t otherCards = 0;
  std::int32_t masksOnAir = 0;
  std::int32_t rowsAdded = 0;
};

DeckModeChange planDeckModeChange(const StateTree& tree, int deck, int to);
std::string describeDeckModeChange(const DeckModeChange& plan);
// otherCards in the low 32 bits, the rows the cards need in the high 32 bits.
std::uint64_t cardsForGrid(const StateTree& tree, int deck);
std::string countPhrase(int n, std::string_view singular, std::string_view plural);
std::string joinPhrases(const std::vector<std::string>& phrases);

}  // namespace schema
}  // namespace ovrak
