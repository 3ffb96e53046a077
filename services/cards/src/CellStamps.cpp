// The stamps that name each Grid cell's picture, kept per card in its
// "cellStamps" text.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/LayerNumbers.h"

namespace ovrak::cards {

namespace {

std::uint64_t cellStampsFnv(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::optional<std::pair<int, Path>> findCellStamps(const StateTree& tree, int deck, int cardId) {
  if (static_cast<unsigned>(deck) > 7u || cardId < 0) return std::nullopt;
  const int pos = columnPosition(tree, deck, cardId);
  if (pos < 0) return std::nullopt;
  Path path = cardKeyPath(deck, pos, "cellStamps");
  if (!tree.findProp(path)) return std::nullopt;
  return std::make_pair(pos, std::move(path));
}

int cellStamp(const StateTree& tree, int deck, int cardId, int slot) {
  const auto found = findCellStamps(tree, deck, cardId);
  return found ? schema::layerNumber(tree.findProp(found->second)->sval, slot) : 0;
}

bool setCellStamp(StateTree& tree, int deck, int cardId, int slot, int stamp) {
  if (static_cast<unsigned>(slot) > 15u) return false;
  const auto found = findCellStamps(tree, deck, cardId);
  if (!found) return false;
  const std::string& now = tree.findProp(found->second)->sval;
  std::string next = schema::withLayerNumber(now, slot, stamp);
  if (next == now) return false;
  tree.setText(found->second, next);
  return true;
}

bool clearCellStamp(StateTree& tree, int deck, int cardId, int slot) { return setCellStamp(tree, deck, cardId, slot, 0); }

int moveCellStamps(StateTree& tree, const std::vector<StampMove>& moves, bool clearSources) {
  // Every source is read before anything is written, so cells that trade places keep their pictures.
  std::vector<int> stamps;
  stamps.reserve(moves.size());
  std::map<std::pair<int, int>, std::string> before;  // (deck, card id) -> its text
  const auto note = [&](int deck, int id) {
    if (const auto found = findCellStamps(tree, deck, id))
      before.try_emplace({deck, id}, tree.findProp(found->second)->sval);
  };
  for (const StampMove& m : moves) {
    stamps.push_back(cellStamp(tree, m.fromDeck, m.fromId, m.fromSlot));
    note(m.fromDeck, m.fromId);
    note(m.toDeck, m.toId);
  }
  const auto moved = [](const StampMove& m) {
    return m.fromDeck != m.toDeck || m.fromId != m.toId || m.fromSlot != m.toSlot;
  };
  if (clearSources)
    for (const StampMove& m : moves)
      if (moved(m)) clearCellStamp(tree, m.fromDeck, m.fromId, m.fromSlot);
  for (std::size_t i = 0; i < moves.size(); ++i)
    if (moved(moves[i])) setCellStamp(tree, moves[i].toDeck, moves[i].toId, moves[i].toSlot, stamps[i]);
  int changed = 0;
  for (const auto& [card, text] : before) {
    const auto found = findCellStamps(tree, card.first, card.second);
    if (found && tree.findProp(found->second)->sval != text) ++changed;
  }
  return changed;
}

std::uint64_t cellStampsDigest(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return 0;
  std::uint64_t h = 1469598103934665603ull;
  bool any = false;
  for (const CardRecord& c : readCard(tree, deck)) {
    if (c.cellStamps.empty()) continue;
    any = true;
    h = cellStampsFnv(h, std::to_string(c.id));
    h = cellStampsFnv(h, ":");
    h = cellStampsFnv(h, c.cellStamps);
    h = cellStampsFnv(h, ";");
  }
  if (!any) return 0;
  return h == 0 ? 1 : h;
}

}  // namespace ovrak::cards
