// Cell content documents: fixed documents, lookups, the reduction to filled
// slot contents, the grid form and the deck document a content stands for.
#include <cstddef>
#include <string>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::schema {

namespace {

const Json& emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

const Json* memberOf(const Json& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  const auto it = doc.find(key);
  return it == doc.end() ? nullptr : &*it;
}

// Shared by childNamed and propNamed: the first object element of doc[list] named `name`.
const Json* firstNamed(const Json& doc, const char* list, std::string_view name) {
  const Json* arr = memberOf(doc, list);
  if (!arr || !arr->is_array()) return nullptr;
  for (const Json& e : *arr) {
    if (!e.is_object()) continue;
    const Json* n = memberOf(e, "name");
    if (n && n->is_string() && n->get_ref<const std::string&>() == name) return &e;
    if (name.empty() && (!n || !n->is_string())) return &e;
  }
  return nullptr;
}

}  // namespace

const Json& blankContent() {
  static const Json blank = [] {
    StateTree scratch;
    declareLayer(scratch, 0, 0, 0);
    Json doc = treejson::nodeJsonAt(scratch, generatorSlotPath(0));
    if (!doc.is_object()) doc = Json::object();
    doc["name"] = "content";
    return doc;
  }();
  return blank;
}

const Json& gridContent() {
  static const Json grid = Json{{"grid", true}};
  return grid;
}

const std::string& gridContentText() {
  static const std::string text = "{\"grid\":true}";
  return text;
}

bool isGridContent(const Json& doc) {
  const Json* g = memberOf(doc, "grid");
  return g && g->is_boolean() && g->get<bool>();
}

bool isBlankCardContent(const Json& doc) {
  const Json* b = memberOf(doc, "blank");
  return b && doc.size() == 1 && b->is_boolean() && b->get<bool>();
}

std::string nameOf(const Json& value) {
  const Json* n = memberOf(value, "name");
  return n && n->is_string() ? n->get<std::string>() : std::string();
}

int layerIndexOf(std::string_view name) {
  if (name.empty() || name.size() > 2) return -1;
  int v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v < 16 ? v : -1;
}

std::map<int, const Json*> childrenByIndex(const Json& node) {
  std::map<int, const Json*> out;
  const Json* children = memberOf(node, "children");
  if (!children || !children->is_array()) return out;
  for (const Json& e : *children) {
    const int i = layerIndexOf(nameOf(e));
    if (i >= 0) out.emplace(i, &e);
  }
  return out;
}

bool isNullOrEmpty(const Json& value) {
  return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

const Json& layersNode(const Json& doc) {
  if (!doc.is_object()) return emptyObject();
  if (const Json* l = memberOf(doc, "layers")) return l->is_object() ? *l : emptyObject();
  if (memberOf(doc, "children")) return doc;
  return emptyObject();
}

const Json* childNamed(const Json& doc, std::string_view name) { return firstNamed(doc, "children", name); }

const Json* propNamed(const Json& doc, std::string_view name) { return firstNamed(doc, "props", name); }

std::string pluginOf(const Json& node) {
  const Json* p = propNamed(node, "plugin");
  if (!p) return {};
  const Json* s = memberOf(*p, "sval");
  return s && s->is_string() ? s->get<std::string>() : std::string();
}

LayerDocs layerContentOf(const Json& doc, int layer) {
  LayerDocs out;
  if (static_cast<unsigned>(layer) > 15u || !doc.is_object() || isBlankCardContent(doc)) return out;
  const auto byIndex = childrenByIndex(layersNode(doc));
  const auto it = byIndex.find(layer);
  if (it == byIndex.end()) return out;
  const Json* content = childNamed(*it->second, "content");
  if (!content || !contentIsFilled(*content)) return out;
  out.doc = *content;
  out.doc["name"] = "content";
  const Json* mods = memberOf(doc, "modulators");
  const Json* layers = mods ? memberOf(*mods, "layers") : nullptr;
  if (layers && layers->is_object()) {
    const auto m = layers->find(std::to_string(layer));
    if (m != layers->end() && !isNullOrEmpty(*m)) out.modulators = *m;
  }
  return out;
}

Json copyCellContent(const Json& doc) {
  Json out = Json::object();
  if (!doc.is_object() || isBlankCardContent(doc)) return out;
  Json children = Json::array();
  for (const auto& [index, layer] : childrenByIndex(layersNode(doc))) {
    const Json* content = childNamed(*layer, "content");
    if (content && contentIsFilled(*content))
      children.push_back(Json{{"name", std::to_string(index)}, {"children", Json::array({*content})}});
  }
  if (!children.empty()) out["children"] = std::move(children);
  return out;
}

Json gridFormOf(const Json& doc) {
  if (isGridContent(doc)) return doc;
  Json mods, extras;
  if (const Json* m = memberOf(doc, "modulators"); m && m->is_object())
    if (const Json* l = memberOf(*m, "layers")) mods = *l;
  if (const Json* e = memberOf(doc, "extras")) extras = *e;
  return makeGridDoc(copyCellContent(doc), mods, extras);
}

Json deckDocFromContent(const Json& content, const Json& layersTemplate, const Json& master) {
  const auto byIndex = childrenByIndex(layersNode(content));
  Json layers = layersTemplate.is_object() ? layersTemplate : Json::object();
  if (auto c = layers.find("children"); c != layers.end() && c->is_array()) {
    for (Json& element : *c) {
      const int n = layerIndexOf(nameOf(element));
      if (n < 0) continue;
      Json replacement = blankContent();
      if (const auto it = byIndex.find(n); it != byIndex.end())
        if (const Json* child = childNamed(*it->second, "content")) replacement = *child;
      replacement["name"] = "content";
      auto kids = element.find("children");
      if (kids == element.end() || !kids->is_array()) {
        element["children"] = Json::array();
        kids = element.find("children");
      }
      bool replaced = false;
      for (Json& kid : *kids)
        if (kid.is_object() && nameOf(kid) == "content") {
          kid = replacement;
          replaced = true;
          break;
        }
      if (!replaced) kids->push_back(std::move(replacement));
    }
  }
  return Json{{"layers", std::move(layers)}, {"master", master.is_object() ? master : Json::object()}};
}

int commonLayerColumn(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return -1;
  const StateNode* layers = tree.findNode(deckLayersPath(deck));
  if (!layers) return -1;
  static const KeyId column = keys::intern("column");
  bool any = false;
  int first = -1;
  for (const auto& [key, child] : layers->children) {
    if (layerIndexOf(keys::nameOf(key)) < 0) continue;
    const Property* p = child.prop(column);
    const int v = p ? roundedValue(p->fval) : -1;
    if (!any) {
      any = true;
      first = v;
    } else if (v != first) {
      return -1;
    }
  }
  return any && first >= 0 ? first : -1;
}

}  // namespace ovrak::schema
