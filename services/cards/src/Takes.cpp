// Arming, completing and discarding a deck's Take, and previewing a card.
#include "ovrak/cards/Takes.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Extras.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/SharedSlots.h"
#include "ovrak/persistence/PathRemap.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/CardTransition.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/services/TreeSwaps.h"

namespace ovrak::cards {

namespace {

constexpr int kTakesGrid = 2;
constexpr int kTakesSerialWrap = 1 << 20;

struct TakesKeys {
  Seg fade{keys::intern("fade")};
  Seg taking{keys::intern("taking")};
  Seg armSerial{keys::intern("armSerial")};
  Seg transition{keys::intern("transition")};
  Seg fadeSec{keys::intern("fadeSec")};
  Seg onAirId{keys::intern("onAirId")};
  Seg previewId{keys::intern("previewId")};
  Seg card{keys::intern("card")};
  Seg cardSelect{keys::intern("cardSelect")};
};

const TakesKeys& takesKeys() {
  static const TakesKeys k;
  return k;
}

Path takesFadePath(int deck, Seg key) {
  return paths::withSeg(schema::cardsKeyPath(deck, takesKeys().fade), key);
}

// Sets an existing property when its value differs; a missing one stays missing.
void takesSetIfPresent(StateTree& tree, PathView path, float v) {
  const Property* p = tree.findProp(path);
  if (p && (p->fval != v || std::isnan(p->fval))) tree.setFloat(path, v);
}

void takesSetTextIfPresent(StateTree& tree, PathView path, const std::string& text) {
  const Property* p = tree.findProp(path);
  if (p && p->sval != text) tree.setText(path, text);
}

}  // namespace

std::string deckLabel(int deck) { return "Deck " + std::to_string(deck + 1); }

std::string quotedName(const std::string& name) { return "\u201c" + name + "\u201d"; }

std::pair<int, float> transitionOf(const CardRecord& card, int deckTransition, float deckFadeSec) {
  const std::uint64_t packed = schema::resolveTransition(card.transition, card.fadeSec, deckTransition, deckFadeSec);
  return {schema::transitionKind(packed), schema::transitionFade(packed)};
}

void armDeckTake(StateTree& tree, int deck, int deckTransition, float deckFadeSec) {
  if (static_cast<unsigned>(deck) > 7u) return;
  const TakesKeys& k = takesKeys();
  const Path taking = takesFadePath(deck, k.taking);
  if (!tree.findProp(taking)) return;
  if (schema::hasPreviewSide(tree, deck)) {
    const std::vector<CardRecord> cards = readCard(tree, deck);
    const int at = indexOfCard(cards, previewId(tree, deck));
    const CardRecord card = at >= 0 ? cards[static_cast<std::size_t>(at)] : CardRecord{};
    const auto [t, f] = transitionOf(card, deckTransition, deckFadeSec);
    const Path& tp = schema::deckPreviewKeyPath(deck, k.transition);
    const Path& fp = schema::deckPreviewKeyPath(deck, k.fadeSec);
    if (tree.findProp(tp)) tree.setFloat(tp, static_cast<float>(t));
    if (tree.findProp(fp)) tree.setFloat(fp, f);
  }
  const Path serial = takesFadePath(deck, k.armSerial);
  if (const Property* s = tree.findProp(serial)) {
    const long long next = (static_cast<long long>(schema::roundedValue(s->fval)) + 1) % kTakesSerialWrap;
    tree.setFloat(serial, static_cast<float>(next < 0 ? 0 : next));
  }
  tree.setFloat(taking, 1.f);
}

void clearTaking(StateTree& tree, int deck) {
  if (!isTaking(tree, deck)) return;
  const Path taking = takesFadePath(deck, takesKeys().taking);
  if (tree.findProp(taking)) tree.setFloat(taking, 0.f);
}

int previewIndex(const StateTree& tree, int deck) { return indexOfCard(readCard(tree, deck), previewId(tree, deck)); }

std::string previewCard(StateTree& tree, int deck, int pos) {
  if (static_cast<unsigned>(deck) > 7u || !schema::isDeckLive(tree, deck) || !schema::deckHasLayers(tree, deck))
    return "the deck does not exist";
  std::vector<CardRecord> cards = readCard(tree, deck);
  if (pos < 0 || pos >= static_cast<int>(cards.size())) return "no card at position " + std::to_string(pos);
  CardRecord& card = cards[static_cast<std::size_t>(pos)];
  if (card.id == onAirId(tree, deck)) return "that card is on air";
  if (schema::hasPreviewSide(tree, deck)) return "another card is previewed";

  const bool grid = schema::deckMode(tree, deck) == kTakesGrid;
  Json look = grid ? columnContent(tree, deck, card.id) : parseContent(card.state);
  if (!isFilledCard(look)) look = defaultLook();
  schema::declarePick(tree, deck, 1);
  if (!loadContent(tree, deck, look, 1, card.id)) {
    schema::removePreviewSide(tree, deck);
    return "the card's look does not enter";
  }
  if (!grid) {
    takesSetTextIfPresent(tree, cardKeyPath(deck, pos, "state"), std::string());
    takesSetTextIfPresent(tree, cardKeyPath(deck, pos, "extras"), extrasText(extrasOf(look)));
  }
  takesSetIfPresent(tree, schema::cardsKeyPath(deck, takesKeys().previewId), static_cast<float>(card.id));
  takesSetIfPresent(tree, schema::deckKeyPath(deck, takesKeys().cardSelect), static_cast<float>(pos));
  refreshSharedFlags(tree, deck);
  return {};
}

bool completeTake(StateTree& tree, int deck, History* history, const std::function<void()>& onSwapped, int* bankOp) {
  if (static_cast<unsigned>(deck) > 7u || !schema::deckHasLayers(tree, deck) || !schema::hasPreviewSide(tree, deck))
    return false;
  const TakesKeys& k = takesKeys();
  const std::vector<CardRecord> cards = readCard(tree, deck);
  const int incomingId = previewId(tree, deck);
  const int e = indexOfCard(cards, incomingId);
  if (e < 0) return false;

  // Undo goes back to the moment before the swap: the old card on air, the
  // new one previewed and not taking (a restored "taking" would fade again).
  clearTaking(tree, deck);
  if (history) history->recordPaths(tree, {schema::deckPath(deck)}, "Take " + deckLabel(deck));

  const int f = indexOfCard(cards, onAirId(tree, deck));
  if (f >= 0) {
    takesSetTextIfPresent(tree, cardKeyPath(deck, f, "state"), deckLookText(tree, deck, 0, captureExtras(tree, deck)));
  }
  if (const std::string& extras = cards[static_cast<std::size_t>(e)].extras; !extras.empty()) {
    applyExtras(tree, deck, parseOrNull(extras));
    takesSetTextIfPresent(tree, cardKeyPath(deck, e, "extras"), std::string());
  }

  if (!deck::swapBanks(tree, deck)) return false;
  if (onSwapped) onSwapped();

  if (history) {
    std::vector<std::pair<Path, Path>> pairs;
    for (const deck::PathRewrite& r : deck::bankRewrites(deck)) pairs.emplace_back(r.from, r.to);
    pairs.emplace_back(pickPath(deck, 0), pickPath(deck, 1));
    pairs.emplace_back(pickPath(deck, 1), pickPath(deck, 0));
    pairs.emplace_back(pickPosPath(deck, 0), pickPosPath(deck, 1));
    pairs.emplace_back(pickPosPath(deck, 1), pickPosPath(deck, 0));
    history->remapPaths([&pairs](const Path& p) { return remapPath(p, pairs).value_or(p); });
    history->forgetUnder(schema::deckPreviewPath(deck));
  }
  const int op = deck::recordBankSwap(tree, deck);
  if (bankOp) *bankOp = op;

  takesSetIfPresent(tree, schema::cardsKeyPath(deck, k.onAirId), static_cast<float>(incomingId));
  takesSetIfPresent(tree, schema::cardsKeyPath(deck, k.previewId), -1.f);
  takesSetIfPresent(tree, cardKeyPath(deck, e, "shared"), 0.f);
  takesSetIfPresent(tree, schema::deckKeyPath(deck, k.card), static_cast<float>(e));
  takesSetIfPresent(tree, schema::deckKeyPath(deck, k.cardSelect), static_cast<float>(e));
  clearTaking(tree, deck);
  schema::removePreviewSide(tree, deck);
  std::cout << "Cards: deck " << deck + 1 << " took card " << e + 1 << " (bank op " << op << ")" << std::endl;
  return true;
}

bool discardPreview(StateTree& tree, int deck, History* history) {
  if (static_cast<unsigned>(deck) > 7u) return false;
  const bool had = schema::hasPreviewSide(tree, deck);
  if (had) {
    const std::vector<CardRecord> cards = readCard(tree, deck);
    const int c = indexOfCard(cards, previewId(tree, deck));
    // A Grid deck's card keeps its stored cells.
    if (c >= 0 && schema::deckMode(tree, deck) != kTakesGrid) {
      const std::string& extras = cards[static_cast<std::size_t>(c)].extras;
      takesSetTextIfPresent(tree, cardKeyPath(deck, c, "state"), deckLookText(tree, deck, 1, parseOrNull(extras)));
      if (!extras.empty()) takesSetTextIfPresent(tree, cardKeyPath(deck, c, "extras"), std::string());
      takesSetIfPresent(tree, cardKeyPath(deck, c, "shared"), 0.f);
    }
    schema::removePreviewSide(tree, deck);
    if (history) history->forgetUnder(schema::deckPreviewPath(deck));
  }
  takesSetIfPresent(tree, schema::cardsKeyPath(deck, takesKeys().previewId), -1.f);
  clearTaking(tree, deck);
  return had;
}

}  // namespace ovrak::cards
