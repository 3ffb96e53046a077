#include "ovrak/CardDocs.h"

#include <cmath>
#include <string_view>

#include "ovrak/Commands.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"

namespace ovrak::schema {

namespace {

Json* layersOf(Json& doc) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find("layers");
  if (it == doc.end() || !it->is_object()) return nullptr;
  auto c = it->find("children");
  return c != it->end() && c->is_array() ? &*c : nullptr;
}

int layerIndexOf(const Json& layer) {
  if (!layer.is_object()) return -1;
  auto it = layer.find("name");
  if (it == layer.end() || !it->is_string()) return -1;
  return keys::indexOfText(it->get_ref<const std::string&>());
}

// Renames every layer and modulators entry by `map` (old index -> new index, -1 drops).
template <class Map>
void renumber(Json& doc, Map&& map) {
  if (Json* layers = layersOf(doc)) {
    Json kept = Json::array();
    for (Json& l : *layers) {
      const int i = layerIndexOf(l);
      if (i < 0) {
        kept.push_back(std::move(l));
        continue;
      }
      const int to = map(i);
      if (to < 0 || to > 15) continue;
      l["name"] = std::to_string(to);
      kept.push_back(std::move(l));
    }
    *layers = std::move(kept);
  }
  if (doc.is_object() && doc.contains("modulators") && doc["modulators"].is_object()) {
    Json moved = Json::object();
    for (auto& [key, value] : doc["modulators"].items()) {
      const int i = keys::indexOfText(key);
      if (i < 0) {
        moved[key] = value;
        continue;
      }
      const int to = map(i);
      if (to >= 0 && to <= 15) moved[std::to_string(to)] = value;
    }
    doc["modulators"] = std::move(moved);
  }
}

int movedIndex(int i, int from, int to) {
  if (i == from) return to;
  if (from < to && from < i && i <= to) return i - 1;
  if (to < from && to <= i && i < from) return i + 1;
  return i;
}

std::vector<int> parseStamps(std::string_view text) {
  std::vector<int> out;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t len = comma == std::string_view::npos ? std::string_view::npos : comma - start;
    const std::string_view part = text.substr(start, len);
    int v = 0;
    for (char c : part)
      if (c >= '0' && c <= '9' && v < 100000000) v = v * 10 + (c - '0');
    out.push_back(v);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string writeStamps(const std::vector<int>& stamps) {
  std::size_t n = stamps.size();
  while (n > 0 && stamps[n - 1] == 0) --n;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(stamps[i]);
  return out;
}

const Property* cardProp(const StateNode& card, const char* key) { return card.prop(keys::intern(key)); }

int cardId(const StateNode& card) {
  const Property* p = cardProp(card, "id");
  return p ? roundArg(p->fval) : 0;
}

std::vector<std::pair<KeyId, const StateNode*>> cards(const StateTree& tree, int deck) {
  std::vector<std::pair<KeyId, const StateNode*>> out;
  if (deck < 0 || deck > 7) return out;
  if (const StateNode* list = tree.findNode(cardsListPath(deck)))
    for (const auto& [k, c] : list->children) out.emplace_back(k, &c);
  return out;
}

Json parseState(const StateNode& card) {
  const Property* p = cardProp(card, "state");
  if (!p || p->sval.empty()) return Json();
  Json doc = Json::parse(p->sval, nullptr, false);
  return doc.is_object() ? doc : Json();
}

}  // namespace

LayerPair takeLayerDoc(Json& deckDoc, int index) {
  LayerPair out;
  if (index < 0 || index > 15) return out;
  if (Json* layers = layersOf(deckDoc)) {
    for (auto it = layers->begin(); it != layers->end(); ++it)
      if (layerIndexOf(*it) == index) {
        out.layer = std::move(*it);
        layers->erase(it);
        break;
      }
  }
  if (deckDoc.is_object() && deckDoc.contains("modulators") && deckDoc["modulators"].is_object()) {
    Json& mods = deckDoc["modulators"];
    const std::string key = std::to_string(index);
    if (auto it = mods.find(key); it != mods.end()) {
      out.modulators = std::move(*it);
      mods.erase(key);
    }
  }
  return out;
}

Json layerPairToJson(const LayerPair& pair) {
  Json out = Json::object();
  if (!pair.layer.is_null()) out["layer"] = pair.layer;
  if (!pair.modulators.is_null()) out["modulators"] = pair.modulators;
  return out;
}

LayerPair layerPairFromJson(const Json& value) {
  LayerPair out;
  if (!value.is_object()) return out;
  if (auto it = value.find("layer"); it != value.end()) out.layer = *it;
  if (auto it = value.find("modulators"); it != value.end()) out.modulators = *it;
  return out;
}

void insertLayerDoc(Json& deckDoc, int index, const LayerPair& pair) {
  if (!deckDoc.is_object() || index < 0 || index > 15) return;
  renumber(deckDoc, [index](int i) { return i >= index ? i + 1 : i; });
  if (!pair.layer.is_null()) {
    if (!layersOf(deckDoc)) deckDoc["layers"] = Json{{"children", Json::array()}};
    Json layer = pair.layer;
    if (layer.is_object()) layer["name"] = std::to_string(index);
    layersOf(deckDoc)->push_back(std::move(layer));
  }
  if (!pair.modulators.is_null()) {
    if (!deckDoc.contains("modulators") || !deckDoc["modulators"].is_object()) deckDoc["modulators"] = Json::object();
    deckDoc["modulators"][std::to_string(index)] = pair.modulators;
  }
}

void moveLayerInDoc(Json& deckDoc, int from, int to) {
  if (from < 0 || from > 15 || to < 0 || to > 15 || from == to) return;
  renumber(deckDoc, [from, to](int i) { return movedIndex(i, from, to); });
}

void insertStamp(std::string& stamps, int index, int stamp) {
  if (index < 0 || index > 15) return;
  std::vector<int> v = parseStamps(stamps);
  if (v.size() < 16) v.resize(16, 0);
  v.insert(v.begin() + index, 0);
  v.resize(16);
  if (stamp > 0) v[index] = stamp;
  stamps = writeStamps(v);
}

void moveLayerInMap(std::string& stamps, int from, int to) {
  if (from < 0 || from > 15 || to < 0 || to > 15 || from == to) return;
  std::vector<int> v = parseStamps(stamps);
  if (v.size() < 16) v.resize(16, 0);
  std::vector<int> out(16, 0);
  for (int i = 0; i < 16; ++i) out[movedIndex(i, from, to)] = v[i];
  stamps = writeStamps(out);
}

std::vector<std::pair<int, Json>> cardDocuments(const StateTree& tree, int deck) {
  std::vector<std::pair<int, Json>> out;
  for (const auto& [key, card] : cards(tree, deck)) {
    Json doc = parseState(*card);
    if (!doc.is_null()) out.emplace_back(cardId(*card), std::move(doc));
  }
  return out;
}

std::map<int, int> cardStampsAt(const StateTree& tree, int deck, int index) {
  std::map<int, int> out;
  if (index < 0 || index > 15) return out;
  for (const auto& [key, card] : cards(tree, deck)) {
    const Property* p = cardProp(*card, "cellStamps");
    if (!p || p->sval.empty()) continue;
    const std::vector<int> v = parseStamps(p->sval);
    if (index < int(v.size()) && v[index] > 0) out[cardId(*card)] = v[index];
  }
  return out;
}

void cellStates(StateTree& tree, int deck, const std::function<void(Json&, int)>& edit) {
  for (const auto& [key, card] : cards(tree, deck)) {
    Json doc = parseState(*card);
    if (doc.is_null()) continue;
    edit(doc, cardId(*card));
    tree.setText(paths::withSeg(paths::withSeg(cardsListPath(deck), Seg(key)), Seg(keys::intern("state"))),
                 doc.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

void cellStamps(StateTree& tree, int deck, const std::function<void(std::string&, int)>& edit) {
  for (const auto& [key, card] : cards(tree, deck)) {
    const Property* p = cardProp(*card, "cellStamps");
    std::string stamps = p ? p->sval : std::string();
    edit(stamps, cardId(*card));
    tree.setText(paths::withSeg(paths::withSeg(cardsListPath(deck), Seg(key)), Seg(keys::intern("cellStamps"))),
                 stamps);
  }
}

Json copyCellContent(const Json& deckDoc) {
  Json out = Json{{"children", Json::array()}};
  Json doc = deckDoc;
  if (Json* layers = layersOf(doc)) {
    for (const Json& l : *layers) {
      if (!l.is_object()) continue;
      Json cell = Json::object();
      if (l.contains("name")) cell["name"] = l["name"];
      Json children = Json::array();
      if (l.contains("children") && l["children"].is_array())
        for (const Json& c : l["children"])
          if (c.is_object() && c.value("name", "") == "content") children.push_back(c);
      cell["children"] = std::move(children);
      out["children"].push_back(std::move(cell));
    }
  }
  return out;
}

const Json& blankContent() {
  static const Json blank = Json{{"name", "content"}};
  return blank;
}

}  // namespace ovrak::schema
