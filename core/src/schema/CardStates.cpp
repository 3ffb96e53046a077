// Renumbering of layers inside content documents, and the walks over a
// deck's cards that rewrite their "cellStamps" and "state".
#include <string>
#include <utility>
#include <vector>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/LayerRenumber.h"

namespace ovrak::schema {

namespace {

template <class Rule>
void renumberDoc(Json& doc, Rule&& f) {
  if (!doc.is_object()) return;
  if (const auto l = doc.find("layers"); l != doc.end() && l->is_object()) {
    if (const auto c = l->find("children"); c != l->end() && c->is_array()) {
      Json kept = Json::array();
      for (Json& e : *c) {
        const int i = layerIndexOf(nameOf(e));
        if (i < 0) {
          kept.push_back(std::move(e));
          continue;
        }
        const int to = f(i);
        if (static_cast<unsigned>(to) > 15u) continue;
        e["name"] = std::to_string(to);
        kept.push_back(std::move(e));
      }
      *c = std::move(kept);
    }
  }
  if (const auto m = doc.find("modulators"); m != doc.end() && m->is_object()) {
    if (const auto l = m->find("layers"); l != m->end() && l->is_object()) {
      Json moved = Json::object();
      for (auto it = l->begin(); it != l->end(); ++it) {
        const int i = layerIndexOf(it.key());
        if (i < 0) {
          moved[it.key()] = std::move(it.value());
          continue;
        }
        const int to = f(i);
        if (static_cast<unsigned>(to) <= 15u) moved[std::to_string(to)] = std::move(it.value());
      }
      *l = std::move(moved);
    }
  }
}

struct CardKeys {
  KeyId id = keys::intern("id");
  KeyId state = keys::intern("state");
  KeyId cellStamps = keys::intern("cellStamps");
};
const CardKeys& cardKeys() {
  static const CardKeys k;
  return k;
}

const StateNode* cardList(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return nullptr;
  return tree.findNode(cardsListPath(deck));
}

int cardIdOf(const StateNode& card) {
  const Property* p = card.prop(cardKeys().id);
  return p ? roundedValue(p->fval) : 0;
}

int applyWrites(StateTree& tree, int deck, KeyId prop, std::vector<std::pair<KeyId, std::string>>& writes) {
  for (auto& [card, text] : writes) {
    const Path p = paths::withSeg(paths::withSeg(cardsListPath(deck), Seg(card)), Seg(prop));
    tree.setText(p, text);
  }
  return static_cast<int>(writes.size());
}

}  // namespace

void openLayerGapInDoc(Json& doc, int n) {
  renumberDoc(doc, [n](int i) { return openGapIndex(i, n); });
}
void closeLayerGapInDoc(Json& doc, int n) {
  renumberDoc(doc, [n](int i) { return closeGapIndex(i, n); });
}
void applyLayerMoveToDoc(Json& doc, int from, int to) {
  renumberDoc(doc, [from, to](int i) { return moveIndex(i, from, to); });
}

void insertLayerDoc(Json& doc, int n, const LayerDocs& layer) {
  if (!doc.is_object() || static_cast<unsigned>(n) > 15u) return;
  openLayerGapInDoc(doc, n);
  if (layer.doc.is_object()) {
    Json copy = layer.doc;
    copy["name"] = std::to_string(n);
    Json& layers = doc["layers"];
    if (!layers.is_object()) layers = Json::object();
    Json& children = layers["children"];
    if (!children.is_array()) children = Json::array();
    children.push_back(std::move(copy));
  }
  if (!layer.modulators.is_null()) {
    // A "modulators" or its "layers" of another type is replaced by an object.
    Json& mods = doc["modulators"];
    if (!mods.is_object()) mods = Json::object();
    Json& layers = mods["layers"];
    if (!layers.is_object()) layers = Json::object();
    layers[std::to_string(n)] = layer.modulators;
  }
  normaliseDeckDoc(doc);
}

Json parseCardState(std::string_view text) {
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  return doc.is_object() && withinDepth(doc, kMaxLookDepth) ? doc : Json();
}

std::string compactText(const Json& doc) { return doc.dump(-1, ' ', false, Json::error_handler_t::replace); }

int cellStamps(StateTree& tree, int deck, const std::function<void(std::string&, int)>& edit) {
  const StateNode* list = cardList(tree, deck);
  if (!list) return 0;
  std::vector<std::pair<KeyId, std::string>> writes;
  for (const auto& [key, card] : list->children) {
    const Property* p = card.prop(cardKeys().cellStamps);
    if (!p) continue;
    std::string text = p->sval;
    if (edit) edit(text, cardIdOf(card));
    if (text != p->sval) writes.emplace_back(key, std::move(text));
  }
  return applyWrites(tree, deck, cardKeys().cellStamps, writes);
}

int cellStates(StateTree& tree, int deck, const std::function<void(Json&, int)>& edit) {
  const StateNode* list = cardList(tree, deck);
  if (!list) return 0;
  std::vector<std::pair<KeyId, std::string>> writes;
  for (const auto& [key, card] : list->children) {
    const Property* p = card.prop(cardKeys().state);
    if (!p || p->sval.empty()) continue;
    Json doc = parseCardState(p->sval);
    if (!doc.is_object()) continue;
    const Json before = doc;
    if (edit) edit(doc, cardIdOf(card));
    if (doc != before) writes.emplace_back(key, contentText(doc));
  }
  return applyWrites(tree, deck, cardKeys().state, writes);
}

std::vector<std::pair<int, Json>> cardStates(const StateTree& tree, int deck) {
  std::vector<std::pair<int, Json>> out;
  const StateNode* list = cardList(tree, deck);
  if (!list) return out;
  for (const auto& [key, card] : list->children) {
    const Property* p = card.prop(cardKeys().state);
    if (!p || p->sval.empty()) continue;
    Json doc = parseCardState(p->sval);
    if (doc.is_object()) out.emplace_back(cardIdOf(card), std::move(doc));
  }
  return out;
}

}  // namespace ovrak::schema
