// Show documents as the cards read them: adoption declarations, browse
// lists, and one card with its look taken for import.
#include "ovrak/cards/ShowFiles.h"

#include <cmath>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::cards {

namespace {

using Json = nlohmann::json;

// 1 to `digits` decimal digits, else -1.
int showDigits(const Json& element, std::size_t digits) {
  const std::string name = schema::nameOf(element);
  if (name.empty() || name.size() > digits) return -1;
  int v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

const Json* showChildren(const Json& node) {
  if (!node.is_object()) return nullptr;
  const auto c = node.find("children");
  return c != node.end() && c->is_array() ? &*c : nullptr;
}

const Json* showDeckNode(const Json& decks, int d) { return childNamed(decks, std::to_string(d)); }

const Json* showCardList(const Json& deckNode) {
  const Json* cards = childNamed(deckNode, "cards");
  return cards ? childNamed(*cards, "list") : nullptr;
}

int showRounded(float v) { return schema::roundedValue(v); }

struct BrowseKeys {
  Seg cards{keys::intern("cards")};
  Seg browse{keys::intern("browse")};
  Seg show{keys::intern("show")};
  Seg count{keys::intern("count")};
  Seg list{keys::intern("list")};
};
const BrowseKeys& browseKeys() {
  static const BrowseKeys k;
  return k;
}

}  // namespace

float propValue(const Json& node, std::string_view name, float fallback) {
  const Json* p = propNamed(node, name);
  if (!p || !p->is_object()) return fallback;
  const auto f = p->find("fval");
  return f != p->end() && f->is_number() ? f->get<float>() : fallback;
}

std::string propText(const Json& node, std::string_view name) {
  const Json* p = propNamed(node, name);
  if (!p || !p->is_object()) return {};
  const auto s = p->find("sval");
  return s != p->end() && s->is_string() ? s->get<std::string>() : std::string();
}

const Json* showDecksNode(const Json& document) {
  if (!document.is_object()) return nullptr;
  const auto root = document.find("root");
  if (root == document.end() || !root->is_object()) return nullptr;
  const Json* compositor = childNamed(*root, "compositor");
  return compositor ? childNamed(*compositor, "decks") : nullptr;
}

bool isShowDeckLive(const Json& deckNode, int deck) {
  return propValue(deckNode, "live", deck == 0 ? 1.f : 0.f) >= 0.5f && childNamed(deckNode, "layers") != nullptr;
}

namespace {

// Each document deck 0..7 whose deck has layers in the tree.
template <class Visit>
void showEachAdoptedDeck(const Json& document, const StateTree& tree, Visit&& visit) {
  const Json* decks = showDecksNode(document);
  if (!decks) return;
  for (int d = 0; d < 8; ++d)
    if (const Json* deck = showDeckNode(*decks, d); deck && tree.findNode(schema::deckLayersPath(d))) visit(d, *deck);
}

}  // namespace

void declareShowCards(const Json& document, StateTree& tree) {
  showEachAdoptedDeck(document, tree, [&](int d, const Json& deck) {
    const Json* list = showCardList(deck);
    const Json* children = list ? showChildren(*list) : nullptr;
    if (!children) return;
    for (const Json& e : *children)
      if (const int p = showDigits(e, 6); p >= 0 && e.is_object()) declareCard(tree, d, p);
  });
}

void declareShowPreviews(const Json& document, StateTree& tree) {
  showEachAdoptedDeck(document, tree, [&](int d, const Json& deck) {
    const Json* preview = childNamed(deck, "preview");
    if (!preview) return;
    std::vector<int> slots;
    if (const Json* layers = childNamed(*preview, "layers"))
      if (const Json* children = showChildren(*layers))
        for (const Json& e : *children)
          if (const int s = showDigits(e, 3); e.is_object() && s >= 0 && s < 16) slots.push_back(s);
    if (slots.empty()) slots.push_back(0);
    schema::declarePick(tree, d, 1);
    schema::removeLayer(tree, d, 0, 1);
    for (int s : slots) schema::declareLayer(tree, d, s, 1);
  });
}

std::vector<CardRecord> showDeckCards(const Json& deckNode) {
  std::vector<CardRecord> out;
  const Json* list = showCardList(deckNode);
  const Json* children = list ? showChildren(*list) : nullptr;
  if (!children) return out;
  for (const Json& e : *children) {
    if (!e.is_object()) continue;
    CardRecord c;
    c.id = showRounded(propValue(e, "id", 0));
    c.name = propText(e, "name");
    c.pinned = propValue(e, "pinned", 0) >= 0.5f;
    c.transition = showRounded(propValue(e, "transition", 0));
    c.fadeSec = propValue(e, "fadeSec", -1);
    c.state = propText(e, "state");
    c.extras = propText(e, "extras");
    if (const Json* a = childNamed(e, "auto")) {
      c.exclude = propValue(*a, "exclude", 0) >= 0.5f;
      c.dwell = propValue(*a, "dwell", -1);
      c.weight = propValue(*a, "weight", 1);
      c.follow = showRounded(propValue(*a, "follow", -1));
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::pair<int, int> showDeckIds(const Json& deckNode, const std::vector<CardRecord>& cards) {
  int onAir = -1, preview = -1;
  if (const Json* c = childNamed(deckNode, "cards")) {
    onAir = showRounded(propValue(*c, "onAirId", -1));
    preview = showRounded(propValue(*c, "previewId", -1));
  }
  if (!childNamed(deckNode, "preview") || indexOfCard(cards, preview) < 0) preview = -1;
  if (indexOfCard(cards, onAir) < 0) onAir = -1;
  if (onAir < 0)
    for (const CardRecord& c : cards)
      if (c.state.empty() && c.id != preview) {
        onAir = c.id;
        break;
      }
  return {onAir, preview};
}

bool readShowFile(const Json& document, std::vector<BrowseEntry>& entries, std::string* error) {
  entries.clear();
  const Json* decks = showDecksNode(document);
  if (!decks) {
    if (error) *error = "not a show file (no decks)";
    return false;
  }
  for (int d = 0; d < 8; ++d) {
    const Json* deck = showDeckNode(*decks, d);
    if (!deck || !isShowDeckLive(*deck, d)) continue;
    const std::vector<CardRecord> cards = showDeckCards(*deck);
    const int onAir = showDeckIds(*deck, cards).first;
    const std::string deckName = propText(*deck, "name");
    for (std::size_t i = 0; i < cards.size(); ++i)
      entries.push_back({d, static_cast<std::int32_t>(i), cards[i].id, cards[i].name, deckName, cards[i].id == onAir, 0});
  }
  return true;
}

std::vector<BrowseEntry> browseThisShow(const StateTree& tree) {
  std::vector<BrowseEntry> out;
  static const Seg nameKey(keys::intern("name"));
  for (int d = 0; d < 8; ++d) {
    if (!schema::isDeckLive(tree, d) || !schema::deckHasLayers(tree, d)) continue;
    const std::vector<CardRecord> cards = readCard(tree, d);
    const int onAir = onAirId(tree, d);
    const std::string deckName = readText(tree, schema::deckKeyPath(d, nameKey));
    for (std::size_t i = 0; i < cards.size(); ++i)
      out.push_back({d, static_cast<std::int32_t>(i), cards[i].id, cards[i].name, deckName, cards[i].id == onAir,
                     cards[i].thumbStamp});
  }
  return out;
}

const Path& browseShowPath() {
  static const Path p{browseKeys().browse, browseKeys().show};
  return p;
}
const Path& browseCountPath() {
  static const Path p{browseKeys().browse, browseKeys().count};
  return p;
}
const Path& browseListPath() {
  static const Path p{browseKeys().browse, browseKeys().list};
  return p;
}

Path browseItemKeyPath(int index, std::string_view key) {
  Path p = browseListPath();
  p.push_back(Seg(keys::index(index)));
  p.push_back(Seg(keys::intern(key)));
  return p;
}

void declareBrowse(StateTree& tree) {
  using namespace schema;
  Path show = browseShowPath(), count = browseCountPath(), list = browseListPath();
  for (Path* p : {&show, &count, &list}) p->insert(p->begin(), browseKeys().cards);
  declareText(tree, show, "", kReadoutFlags);
  declareValue(tree, count, PropType::Int, 0, 0, kCardIdMax, kReadoutFlags);
  tree.ensureNode(list);
}

void writeBrowseList(StateTree& tree, const std::string& showName, const std::vector<BrowseEntry>& entries) {
  using namespace schema;
  auto under = [](Path p) {
    p.insert(p.begin(), browseKeys().cards);
    return p;
  };
  const Path list = under(browseListPath());
  tree.ensureNode(list).children.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const BrowseEntry& e = entries[i];
    const int n = static_cast<int>(i);
    declareValue(tree, under(browseItemKeyPath(n, "deck")), PropType::Int, float(e.deck), 0, 7, kReadoutFlags);
    declareValue(tree, under(browseItemKeyPath(n, "pos")), PropType::Int, float(e.pos), 0, kCardIdMax, kReadoutFlags);
    declareText(tree, under(browseItemKeyPath(n, "name")), e.name, kReadoutFlags);
    declareValue(tree, under(browseItemKeyPath(n, "id")), PropType::Int, float(e.id), 0, kCardIdMax, kReadoutFlags);
    declareText(tree, under(browseItemKeyPath(n, "deckName")), e.deckName, kReadoutFlags);
    declareValue(tree, under(browseItemKeyPath(n, "onAir")), PropType::Bool, e.onAir ? 1.f : 0.f, 0, 1, kReadoutFlags);
    declareValue(tree, under(browseItemKeyPath(n, "thumbStamp")), PropType::Int, float(e.thumbStamp), 0, kCardIdMax,
                 kReadoutFlags);
  }
  tree.touch(list);
  const Path show = under(browseShowPath()), count = under(browseCountPath());
  tree.ensureProp(show, PropType::Text);
  tree.setText(show, showName);
  tree.ensureProp(count, PropType::Int);
  tree.setFloat(count, static_cast<float>(entries.size()));
}

ShowCard showCard(const Json& document, int deck, int pos, std::string* error) {
  ShowCard out;
  auto fail = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return ShowCard{};
  };
  const Json* decks = showDecksNode(document);
  if (!decks) return fail("not a show file (no decks)");
  if (deck < 0 || deck > 7) return fail("no deck " + std::to_string(static_cast<long long>(deck) + 1));
  const Json* deckNode = showDeckNode(*decks, deck);
  if (!deckNode || !isShowDeckLive(*deckNode, deck)) return fail("the show has no deck " + std::to_string(deck + 1));
  const std::vector<CardRecord> cards = showDeckCards(*deckNode);
  if (pos < 0 || pos >= static_cast<int>(cards.size()))
    return fail("deck " + std::to_string(deck + 1) + " has no card " + std::to_string(static_cast<long long>(pos) + 1));
  out.card = cards[static_cast<std::size_t>(pos)];
  const auto [onAir, preview] = showDeckIds(*deckNode, cards);
  const int mode = showRounded(propValue(*deckNode, "mode", 0));
  const bool live = out.card.id == onAir || out.card.id == preview;
  if (mode == 2 || live) {
    const StateTree shown = treejson::fromJson(document);
    out.look = mode == 2 ? gridCardLook(shown, deck, out.card.id)
                         : deckContent(shown, deck, out.card.id == preview && preview >= 0 ? 1 : 0);
    if (!isFilledCard(out.look)) out.look = defaultLook();
    out.look = columnLook(shown, deck, out.look);
  } else {
    out.look = parseContent(out.card.state);
    if (!isFilledCard(out.look)) out.look = defaultLook();
  }
  out.card.state = contentText(out.look);
  out.card.extras.clear();
  out.ok = true;
  return out;
}

}  // namespace ovrak::cards
