#include "ovrak/cards/PilotCards.h"

#include <algorithm>

#include "ovrak/GeneratorResolver.h"
#include "ovrak/cards/CardPlugins.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/Fnv.h"

namespace ovrak::cards {

std::uint64_t stateHashOf(std::string_view text) { return fnv1a64(text); }

CardContentInfo contentInfo(std::string_view state, bool gridDeck) {
  CardContentInfo info;
  info.gridDeck = gridDeck;
  if (state == blankContentText() || state == schema::gridContentText()) {
    info.blank = true;
    return info;
  }
  Json doc = parseContent(state);
  if (doc.is_null()) {
    info.blank = true;
    return info;
  }
  // A Grid card plays only its cells' contents.
  if (gridDeck || schema::isGridContent(doc)) doc = schema::copyCellContent(doc);
  bool referencesDeck = false;
  generatorKeys(doc, info.identities, referencesDeck);
  info.blank = info.identities.empty() && !referencesDeck;
  return info;
}

bool isGeneratorMissing(const GeneratorAvailability& view, const std::string& identity) {
  if (identity.empty()) return false;
  const SourceKind kind = sourceKindOf(identity);
  if (kind == SourceKind::Clip) return view.missingClips && view.missingClips->contains(identity);
  if (view.notYetKnown || !view.known) return false;
  // The catalogs announce both routers as they boot.
  if (kind == SourceKind::Router) return false;
  return !view.known->contains(identity);
}

void fillPilotCards(std::span<const CardRecord> cards, ContentInfoCache& cache, PilotCards& out,
                    const GeneratorAvailability* view, bool gridDeck) {
  const std::size_t n = std::min<std::size_t>(cards.size(), kPilotCardsMax);
  out.count = static_cast<std::int32_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const CardRecord& card = cards[i];
    PilotCard& e = out.cards[i];
    e = PilotCard{.id = card.id};
    auto it = cache.find(card.id);
    if (!card.state.empty()) {
      const std::uint64_t length = card.state.size();
      const std::uint64_t hash = stateHashOf(card.state);
      if (it == cache.end() || it->second.stateLength != length || it->second.stateHash != hash ||
          it->second.gridDeck != gridDeck) {
        CardContentInfo info = contentInfo(card.state, gridDeck);
        info.stateLength = length;
        info.stateHash = hash;
        it = cache.insert_or_assign(card.id, std::move(info)).first;
      }
    }
    if (it != cache.end()) {
      e.blank = it->second.blank;
      if (view)
        e.missing = std::any_of(it->second.identities.begin(), it->second.identities.end(),
                                [&](const std::string& id) { return isGeneratorMissing(*view, id); });
    }
    e.exclude = card.exclude;
    e.dwell = card.dwell;
    e.weight = card.weight;
    e.follow = card.follow;
  }
  std::fill(out.cards.begin() + static_cast<std::ptrdiff_t>(n), out.cards.end(), PilotCard{});
}

bool samePilotCards(const PilotCards& a, const PilotCards& b) {
  const int na = std::clamp(a.count, 0, kPilotCardsMax);
  if (na != std::clamp(b.count, 0, kPilotCardsMax)) return false;
  for (int i = 0; i < na; ++i) {
    const PilotCard& x = a.cards[static_cast<std::size_t>(i)];
    const PilotCard& y = b.cards[static_cast<std::size_t>(i)];
    if (x.id != y.id || x.blank != y.blank || x.missing != y.missing || x.exclude != y.exclude ||
        !(x.dwell == y.dwell) || !(x.weight == y.weight) || x.follow != y.follow)
      return false;
  }
  return true;
}

}  // namespace ovrak::cards
