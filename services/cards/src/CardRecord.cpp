// The card list of a deck: declaration of a card node, reading and writing
// the list whole, ids, reconciling the on-air and preview ids, and seeding.
#include "ovrak/cards/CardRecord.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::cards {

namespace {

using schema::roundedValue;

struct CardRecordKeys {
  KeyId id = keys::intern("id");
  KeyId name = keys::intern("name");
  KeyId pinned = keys::intern("pinned");
  KeyId transition = keys::intern("transition");
  KeyId fadeSec = keys::intern("fadeSec");
  KeyId state = keys::intern("state");
  KeyId extras = keys::intern("extras");
  KeyId thumbStamp = keys::intern("thumbStamp");
  KeyId shared = keys::intern("shared");
  KeyId cells = keys::intern("cells");
  KeyId cellStamps = keys::intern("cellStamps");
  KeyId autoKey = keys::intern("auto");
  KeyId exclude = keys::intern("exclude");
  KeyId dwell = keys::intern("dwell");
  KeyId weight = keys::intern("weight");
  KeyId follow = keys::intern("follow");
  KeyId count = keys::intern("count");
  KeyId nextId = keys::intern("nextId");
  KeyId onAirId = keys::intern("onAirId");
  KeyId previewId = keys::intern("previewId");
  KeyId card = keys::intern("card");
  KeyId cardSelect = keys::intern("cardSelect");
};
const CardRecordKeys& recordKeys() {
  static const CardRecordKeys k;
  return k;
}

Path recordCardPath(int deck, int index) {
  return paths::withSeg(schema::cardsListPath(deck), Seg(keys::index(index)));
}

float recordFloat(const StateNode& node, KeyId key, float fallback) {
  const Property* p = node.prop(key);
  return p ? p->fval : fallback;
}
int recordInt(const StateNode& node, KeyId key, int fallback) {
  const Property* p = node.prop(key);
  return p ? roundedValue(p->fval) : fallback;
}
std::string recordText(const StateNode& node, KeyId key) {
  const Property* p = node.prop(key);
  return p ? p->sval : std::string();
}
void recordSet(StateNode& node, KeyId key, float v) {
  if (Property* p = node.prop(key)) p->fval = v;
}
void recordSetText(StateNode& node, KeyId key, const std::string& v) {
  if (Property* p = node.prop(key)) p->sval = v;
}

int recordIdOf(const StateTree& tree, PathView path) {
  const Property* p = tree.findProp(path);
  return p ? roundedValue(p->fval) : -1;
}

// Sets an existing property when its value differs (a normal, stamped change).
void recordChange(StateTree& tree, PathView path, float v) {
  const Property* p = tree.findProp(path);
  if (p && p->fval != v) tree.setFloat(path, v);
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> transitionNames() { return schema::layerTransitionOptions(); }

Path cardKeyPath(int deck, int index, std::string_view key) {
  return paths::withSeg(recordCardPath(deck, index), Seg(keys::intern(key)));
}

Path cardAutoKeyPath(int deck, int index, std::string_view key) {
  return paths::withSeg(paths::withSeg(recordCardPath(deck, index), Seg(recordKeys().autoKey)), Seg(keys::intern(key)));
}

const Path& cardsCountPath(int deck) { return schema::cardsKeyPath(deck, Seg(recordKeys().count)); }
const Path& nextIdPath(int deck) { return schema::cardsKeyPath(deck, Seg(recordKeys().nextId)); }

void declareCard(StateTree& tree, int deck, int index) {
  using namespace schema;
  const auto& k = recordKeys();
  const Path card = recordCardPath(deck, index);
  const Path autoNode = paths::withSeg(card, Seg(k.autoKey));
  auto at = [&](KeyId key) { return paths::withSeg(card, Seg(key)); };
  auto autoAt = [&](KeyId key) { return paths::withSeg(autoNode, Seg(key)); };
  tree.ensureNode(autoNode);
  declareValue(tree, at(k.id), PropType::Int, 0, 0, kCardIdMax, kNoBind);
  declareText(tree, at(k.name), "", kNoBind);
  declareValue(tree, at(k.pinned), PropType::Bool, 0, 0, 1, kNoBind);
  declareOption(tree, at(k.transition), 0, layerTransitionOptions(), kNoBind);
  declareValue(tree, at(k.fadeSec), PropType::Float, -1, -1, 10, kNoBind);
  declareText(tree, at(k.state), "", kNoBind);
  declareText(tree, at(k.extras), "", kNoBind);
  declareValue(tree, at(k.thumbStamp), PropType::Int, 0, 0, kCardIdMax, kReadoutFlags);
  declareValue(tree, at(k.shared), PropType::Int, 0, 0, 32, kReadoutFlags);
  declareText(tree, at(k.cells), "", kReadoutFlags);
  declareText(tree, at(k.cellStamps), "", kNoBind);
  declareValue(tree, autoAt(k.exclude), PropType::Bool, 0, 0, 1, kNoBind);
  declareValue(tree, autoAt(k.dwell), PropType::Float, -1, -1, 9999, kNoBind);
  declareValue(tree, autoAt(k.weight), PropType::Float, 1, 0, 10, kNoBind);
  declareValue(tree, autoAt(k.follow), PropType::Int, -1, -1, kCardIdMax, kNoBind);
}

std::vector<CardRecord> readCard(const StateTree& tree, int deck) {
  std::vector<CardRecord> out;
  if (static_cast<unsigned>(deck) > 7u) return out;
  const StateNode* list = tree.findNode(schema::cardsListPath(deck));
  if (!list) return out;
  const auto& k = recordKeys();
  out.reserve(list->children.size());
  for (const auto& [key, node] : list->children) {
    CardRecord c;
    c.id = recordInt(node, k.id, 0);
    c.name = recordText(node, k.name);
    c.pinned = recordFloat(node, k.pinned, 0) >= 0.5f;
    c.transition = recordInt(node, k.transition, 0);
    c.fadeSec = recordFloat(node, k.fadeSec, -1);
    c.state = recordText(node, k.state);
    c.extras = recordText(node, k.extras);
    c.thumbStamp = recordInt(node, k.thumbStamp, 0);
    c.cells = recordText(node, k.cells);
    c.cellStamps = recordText(node, k.cellStamps);
    if (const StateNode* a = node.child(k.autoKey)) {
      c.exclude = recordFloat(*a, k.exclude, 0) >= 0.5f;
      c.dwell = recordFloat(*a, k.dwell, -1);
      c.weight = recordFloat(*a, k.weight, 1);
      c.follow = recordInt(*a, k.follow, -1);
    }
    out.push_back(std::move(c));
  }
  return out;
}

void writeCards(StateTree& tree, int deck, const std::vector<CardRecord>& cards) {
  if (static_cast<unsigned>(deck) > 7u) return;
  const auto& k = recordKeys();
  tree.ensureNode(schema::cardsListPath(deck)).children.clear();
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CardRecord& c = cards[i];
    declareCard(tree, deck, static_cast<int>(i));
    StateNode* node = tree.findNode(recordCardPath(deck, static_cast<int>(i)));
    if (!node) continue;
    recordSet(*node, k.id, static_cast<float>(c.id));
    recordSetText(*node, k.name, c.name);
    recordSet(*node, k.pinned, c.pinned ? 1.f : 0.f);
    recordSet(*node, k.transition, static_cast<float>(std::clamp(c.transition, 0, 2)));
    recordSet(*node, k.fadeSec, std::isnan(c.fadeSec) ? -1.f : std::clamp(c.fadeSec, -1.f, 10.f));
    recordSetText(*node, k.state, c.state);
    recordSetText(*node, k.extras, c.extras);
    recordSet(*node, k.thumbStamp, static_cast<float>(c.thumbStamp));
    recordSetText(*node, k.cells, c.cells);
    recordSetText(*node, k.cellStamps, c.cellStamps);
    if (StateNode* a = node->child(k.autoKey)) {
      recordSet(*a, k.exclude, c.exclude ? 1.f : 0.f);
      recordSet(*a, k.dwell, c.dwell < 0 || std::isnan(c.dwell) ? -1.f : std::min(c.dwell, 9999.f));
      recordSet(*a, k.weight, std::isnan(c.weight) ? 1.f : std::clamp(c.weight, 0.f, 10.f));
      recordSet(*a, k.follow, static_cast<float>(std::max(c.follow, -1)));
    }
  }
  if (Property* count = tree.findProp(cardsCountPath(deck))) count->fval = static_cast<float>(cards.size());
  tree.touch(schema::cardsListPath(deck));
}

int nextCardId(StateTree& tree, int deck) {
  const Property* p = tree.findProp(nextIdPath(deck));
  const int id = std::max(p ? roundedValue(p->fval) : 1, 1);
  tree.ensureProp(nextIdPath(deck), PropType::Int);
  tree.setFloat(nextIdPath(deck), static_cast<float>(id + 1));
  return id;
}

int onAirId(const StateTree& tree, int deck) {
  return recordIdOf(tree, schema::cardsKeyPath(deck, Seg(recordKeys().onAirId)));
}

int previewId(const StateTree& tree, int deck) {
  return recordIdOf(tree, schema::cardsKeyPath(deck, Seg(recordKeys().previewId)));
}

int indexOfCard(const std::vector<CardRecord>& cards, int id) {
  if (id < 0) return -1;
  for (std::size_t i = 0; i < cards.size(); ++i)
    if (cards[i].id == id) return static_cast<int>(i);
  return -1;
}

int onAirIndex(const StateTree& tree, int deck, const std::vector<CardRecord>& cards) {
  return indexOfCard(cards, onAirId(tree, deck));
}

bool reconcileCards(StateTree& tree, int deck, bool keepCard) {
  if (static_cast<unsigned>(deck) > 7u) return false;
  const auto& k = recordKeys();
  std::vector<CardRecord> cards = readCard(tree, deck);
  if (const StateNode* list = tree.findNode(schema::cardsListPath(deck))) {
    bool ordered = true;
    for (std::size_t i = 0; i < list->children.size() && ordered; ++i)
      ordered = list->children[i].first == keys::index(static_cast<int>(i));
    if (!ordered) writeCards(tree, deck, cards);
  }
  int p = previewId(tree, deck);
  if (indexOfCard(cards, p) < 0) p = -1;
  int a = onAirId(tree, deck);
  if (a < 0 || indexOfCard(cards, a) < 0) {
    a = -1;
    for (const CardRecord& c : cards)
      if (c.state.empty() && c.id != p) {
        a = c.id;
        break;
      }
  }
  if (p == a) p = -1;
  recordChange(tree, schema::cardsKeyPath(deck, Seg(k.onAirId)), static_cast<float>(a));
  recordChange(tree, schema::cardsKeyPath(deck, Seg(k.previewId)), static_cast<float>(p));

  const int n = static_cast<int>(cards.size());
  bool structural = false;
  if (Property* count = tree.findProp(cardsCountPath(deck)); count && count->fval != static_cast<float>(n)) {
    count->fval = static_cast<float>(n);
    structural = true;
  }
  const float top = static_cast<float>(std::max(n - 1, 0));
  for (KeyId key : {k.card, k.cardSelect})
    if (Property* pos = tree.findProp(schema::deckKeyPath(deck, Seg(key)));
        pos && (pos->minValue != 0.f || pos->maxValue != top)) {
      pos->minValue = 0.f;
      pos->maxValue = top;
      structural = true;
    }
  if (structural) tree.touch(schema::deckPath(deck));

  bool wroteCard = false;
  const Path& cardPath = schema::deckKeyPath(deck, Seg(k.card));
  if (!keepCard) {
    const Property* card = tree.findProp(cardPath);
    const float want = static_cast<float>(indexOfCard(cards, a));
    if (card && card->fval != want) {
      tree.setFloat(cardPath, want);
      wroteCard = true;
    }
  }
  const int selected = p >= 0 ? indexOfCard(cards, p) : indexOfCard(cards, a);
  recordChange(tree, schema::deckKeyPath(deck, Seg(k.cardSelect)), static_cast<float>(selected));
  return wroteCard;
}

bool needsSeed(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return false;
  if (const StateNode* list = tree.findNode(schema::cardsListPath(deck)); list && !list->children.empty()) return false;
  const Property* next = tree.findProp(nextIdPath(deck));
  return next && roundedValue(next->fval) <= 1;
}

void seedCards(StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return;
  const std::string empty =
      emptyContentText(tree, deck);
  std::vector<CardRecord> cards(kSeedCards);
  for (int i = 0; i < kSeedCards; ++i) {
    cards[static_cast<std::size_t>(i)].id = nextCardId(tree, deck);
    cards[static_cast<std::size_t>(i)].name = "Card " + std::to_string(i + 1);
    if (i > 0) cards[static_cast<std::size_t>(i)].state = empty;
  }
  writeCards(tree, deck, cards);
  recordChange(tree, schema::cardsKeyPath(deck, Seg(recordKeys().onAirId)), static_cast<float>(cards[0].id));
  recordChange(tree, schema::cardsKeyPath(deck, Seg(recordKeys().previewId)), -1.f);
  reconcileCards(tree, deck, false);
}

}  // namespace ovrak::cards
