#pragma once
// Which decks a frame needs and in which order to render them: deck i uses
// the output of deck j when bit j of deps[i] is set. Pure functions on fixed
// arrays; any thread.
#include <array>
#include <cstdint>

namespace ovrak::schema {

using DeckSet = std::array<bool, 8>;
using DeckDeps = std::array<std::uint32_t, 8>;

struct DeckOrder {
  std::array<std::int32_t, 8> order{};  // dependencies first; entries from count on are 0
  std::int32_t count = 0;
  std::array<std::uint32_t, 8> cycles{};   // bit j: the dependency on j closes a cycle
  std::array<std::uint32_t, 8> missing{};  // bit j: depends on j, which is not present
};

// Adds every allowed deck that a needed deck depends on (through allowed decks
// only); whether any was added.
bool closeDeckNeeds(DeckSet& needed, const DeckDeps& deps, const DeckSet& allowed);
// Depth-first post-order of the present decks, ties broken by deck index.
DeckOrder deckOrder(const DeckSet& present, const DeckDeps& deps);

}  // namespace ovrak::schema
