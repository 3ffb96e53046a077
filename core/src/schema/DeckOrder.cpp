#include "ovrak/schema/DeckOrder.h"

namespace ovrak::schema {

bool closeDeckNeeds(DeckSet& needed, const DeckDeps& deps, const DeckSet& allowed) {
  bool any = false;
  for (bool added = true; added;) {
    added = false;
    for (std::size_t i = 0; i < 8; ++i) {
      if (!needed[i]) continue;
      for (std::size_t j = 0; j < 8; ++j)
        if ((deps[i] >> j & 1u) && !needed[j] && allowed[j]) {
          needed[j] = true;
          added = any = true;
        }
    }
  }
  return any;
}

namespace {
enum class Visit : std::uint8_t { New, Open, Finished };

void visit(std::size_t i, const DeckSet& present, const DeckDeps& deps, std::array<Visit, 8>& state, DeckOrder& out) {
  state[i] = Visit::Open;
  for (std::size_t j = 0; j < 8; ++j) {
    if (!(deps[i] >> j & 1u)) continue;
    if (!present[j])
      out.missing[i] |= 1u << j;
    else if (state[j] == Visit::Open)
      out.cycles[i] |= 1u << j;
    else if (state[j] == Visit::New)
      visit(j, present, deps, state, out);
  }
  state[i] = Visit::Finished;
  out.order[static_cast<std::size_t>(out.count++)] = static_cast<std::int32_t>(i);
}
}  // namespace

DeckOrder deckOrder(const DeckSet& present, const DeckDeps& deps) {
  DeckOrder out;
  std::array<Visit, 8> state{};
  for (std::size_t i = 0; i < 8; ++i)
    if (present[i] && state[i] == Visit::New) visit(i, present, deps, state, out);
  return out;
}

}  // namespace ovrak::schema
