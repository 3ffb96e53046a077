#include "ovrak/schema/DeckModeChange.h"

#include <algorithm>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::schema {

namespace {

struct ModeKeys {
  Seg onAirId{keys::intern("onAirId")};
  Seg previewId{keys::intern("previewId")};
  Seg plugin{keys::intern("plugin")};
  KeyId id = keys::intern("id");
  KeyId state = keys::intern("state");
};
const ModeKeys& modeKeys() {
  static const ModeKeys k;
  return k;
}

int readId(const Property* p) { return p ? roundedValue(p->fval) : -1; }

}  // namespace

std::uint64_t cardsForGrid(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return 0;
  const StateNode* list = tree.findNode(cardsListPath(deck));
  if (!list) return 0;
  const ModeKeys& k = modeKeys();
  const int onAir = readId(tree.findProp(cardsKeyPath(deck, k.onAirId)));
  const int preview = hasPreviewSide(tree, deck) ? readId(tree.findProp(cardsKeyPath(deck, k.previewId))) : -1;
  std::int32_t others = 0, rows = 0;
  for (const auto& [key, card] : list->children) {
    const int id = readId(card.prop(k.id));
    if (id == onAir) continue;
    const Property* state = card.prop(k.state);
    if (state && !state->sval.empty()) {
      const Json doc = parseCardState(state->sval);
      if (!doc.is_object() || isBlankCardContent(doc)) continue;
      const auto byIndex = childrenByIndex(layersNode(doc));
      if (!byIndex.empty()) rows = std::max(rows, byIndex.rbegin()->first + 1);
      if (!isGridContent(doc) && !byIndex.empty()) ++others;
    } else if (id >= 0 && id == preview) {
      ++others;
      rows = std::max(rows, layerCount(tree, deck, 1));
    }
  }
  return static_cast<std::uint32_t>(others) | (std::uint64_t{static_cast<std::uint32_t>(rows)} << 32);
}

DeckModeChange planDeckModeChange(const StateTree& tree, int deck, int to) {
  DeckModeChange plan;
  plan.from = deckMode(tree, deck);
  plan.to = to;
  if (!deckHasLayers(tree, deck) || to == plan.from || to != 2) return plan;
  const auto occupied = mainLayerOccupancy(tree, deck);
  for (int l = 0; l < 16; ++l) {
    if (!occupied[static_cast<std::size_t>(l)]) continue;
    const Property* p = tree.findProp(generatorKeyPath((deck * 16 + l) * 2 + 1, modeKeys().plugin));
    if (p && !p->sval.empty()) ++plan.masksOnAir;
  }
  const std::uint64_t cards = cardsForGrid(tree, deck);
  plan.otherCards = static_cast<std::int32_t>(cards & 0xffffffffULL);
  const auto rowsNeeded = static_cast<std::int32_t>(cards >> 32);
  if (plan.from == 0) plan.rowsAdded = std::max(0, rowsNeeded - deckLayerCount(tree, deck));
  return plan;
}

std::string countPhrase(int n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

std::string joinPhrases(const std::vector<std::string>& phrases) {
  std::string out;
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (i) out += "; ";
    out += phrases[i];
  }
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string describeDeckModeChange(const DeckModeChange& plan) {
  const int from = plan.from, to = plan.to;
  if (from == to) return {};
  if (from == 2 && to == 0)
    return "Nothing is lost: every column becomes a card with a copy of the rows' settings.";
  if (from == 2 && to == 1)
    return "Nothing is converted. A Routing deck shows one picked layer at a time; a column taken there comes in "
           "with its layers at their default settings.";
  if (from == 1 && to == 0)
    return "Nothing is converted. A Layers deck composites every layer: the pick and the deck inputs are kept, "
           "unused.";
  if (from == 0 && to == 1)
    return "Nothing is converted. A Routing deck shows one picked layer at a time: the layers' opacity, blend "
           "modes, Onto below and masks are kept, unused.";
  std::vector<std::string> phrases;
  if (from != 0) {
    if (plan.masksOnAir > 0)
      phrases.push_back(countPhrase(plan.masksOnAir, "mask on air is cleared", "masks on air are cleared"));
    if (plan.otherCards > 0)
      phrases.push_back(countPhrase(plan.otherCards, "other card's layer settings and masks are",
                                    "other cards' layer settings and masks are") +
                        " not used, and go when the card is next captured");
    phrases.push_back("the pick and the deck inputs are kept, unused");
    return "Nothing is converted. " + joinPhrases(phrases) + ".";
  }
  if (plan.otherCards > 0)
    phrases.push_back(countPhrase(plan.otherCards, "other card loses its", "other cards lose their") +
                      " layer settings, palettes, layer effects, FX racks, master and masks");
  if (plan.masksOnAir > 0)
    phrases.push_back(countPhrase(plan.masksOnAir, "mask on air is cleared", "masks on air are cleared"));
  if (plan.rowsAdded > 0) phrases.push_back(countPhrase(plan.rowsAdded, "row is added", "rows are added"));
  if (phrases.empty()) return "Nothing is lost: the cards become columns of their contents.";
  return joinPhrases(phrases) + ".";
}

}  // namespace ovrak::schema
