// Layer documents inside deck documents: normal form, take, move, put, grid
// documents, column documents from grid cells and the undo form of a layer.
#include <algorithm>
#include <set>
#include <string>

#include "ovrak/schema/ContentDocs.h"

namespace ovrak::schema {

namespace {

Json* layerChildren(Json& doc) {
  if (!doc.is_object()) return nullptr;
  const auto l = doc.find("layers");
  if (l == doc.end() || !l->is_object()) return nullptr;
  const auto c = l->find("children");
  return c != l->end() && c->is_array() ? &*c : nullptr;
}

Json* modulatorLayers(Json& doc) {
  if (!doc.is_object()) return nullptr;
  const auto m = doc.find("modulators");
  if (m == doc.end() || !m->is_object()) return nullptr;
  const auto l = m->find("layers");
  return l != m->end() && l->is_object() ? &*l : nullptr;
}

bool nullOrEmptyObject(const Json& v) { return v.is_null() || (v.is_object() && v.empty()); }

}  // namespace

void normaliseDeckDoc(Json& doc) {
  if (!doc.is_object()) return;
  if (Json* children = layerChildren(doc)) {
    std::vector<Json> items(std::make_move_iterator(children->begin()), std::make_move_iterator(children->end()));
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
      return layerIndexOf(nameOf(a)) < layerIndexOf(nameOf(b));
    });
    *children = Json(std::move(items));
    if (children->empty()) doc["layers"].erase("children");
  }
  if (const auto m = doc.find("modulators"); m != doc.end() && m->is_object()) {
    const auto l = m->find("layers");
    if (l != m->end() && l->is_object() && l->empty()) m->erase(l);
  }
  // Each piece goes on its own: settings of a layer without a document survive.
  if (isGridContent(doc))
    for (const char* key : {"layers", "modulators"})
      if (const auto it = doc.find(key); it != doc.end() && nullOrEmptyObject(*it)) doc.erase(it);
}

LayerDocs takeLayerDoc(Json& doc, int layer) {
  LayerDocs out;
  if (!doc.is_object() || static_cast<unsigned>(layer) > 15u) return out;
  if (Json* children = layerChildren(doc))
    for (auto it = children->begin(); it != children->end(); ++it)
      if (layerIndexOf(nameOf(*it)) == layer) {
        out.doc = std::move(*it);
        children->erase(it);
        break;
      }
  if (Json* mods = modulatorLayers(doc)) {
    const std::string key = std::to_string(layer);
    if (const auto it = mods->find(key); it != mods->end()) {
      out.modulators = std::move(*it);
      mods->erase(key);
    }
  }
  closeLayerGapInDoc(doc, layer);
  normaliseDeckDoc(doc);
  return out;
}

void moveLayerInDoc(Json& doc, int from, int to) {
  if (from == to || static_cast<unsigned>(from) > 15u || static_cast<unsigned>(to) > 15u) return;
  applyLayerMoveToDoc(doc, from, to);
  normaliseDeckDoc(doc);
}

Json makeGridDoc(const Json& source, const Json& layerModulators, const Json& extras) {
  Json out = gridContent();
  const Json& layers = layersNode(source);
  if (const auto c = layers.find("children"); c != layers.end() && c->is_array() && !c->empty())
    out["layers"] = layers;
  if (layerModulators.is_object() && !layerModulators.empty()) out["modulators"]["layers"] = layerModulators;
  if (extras.is_object() && !extras.empty()) out["extras"] = extras;
  normaliseDeckDoc(out);
  return out;
}

void setLayerContent(Json& doc, int layer, const Json& content, const Json& settings) {
  if (static_cast<unsigned>(layer) > 15u) return;
  doc = gridFormOf(doc);
  takeLayerDoc(doc, layer);
  LayerDocs put;
  if (content.is_object() && contentIsFilled(content)) {
    Json slot = content;
    slot["name"] = "content";
    put.doc = Json{{"name", std::to_string(layer)}, {"children", Json::array({std::move(slot)})}};
  }
  if (!isNullOrEmpty(settings)) put.modulators = settings;
  insertLayerDoc(doc, layer, put);
}

void setLayerContent(Json& doc, int layer, const LayerDocs& docs) {
  setLayerContent(doc, layer, docs.doc, docs.modulators);
}

Json columnDocFromCells(const Json& base, int column, const std::vector<GridCellContent>& first,
                        const std::vector<GridCellContent>& second) {
  Json out = gridFormOf(base);
  if (column < 0) return out;
  std::set<int> set;
  for (const auto* list : {&first, &second})
    for (const GridCellContent& cell : *list) {
      if (cell.column != column || static_cast<unsigned>(cell.row) > 15u || !set.insert(cell.row).second) continue;
      setLayerContent(out, cell.row, cell.content, cell.modulators);
    }
  return out;
}

LayerDocs layerDocsFromJson(const Json& value) {
  LayerDocs out;
  if (!value.is_object()) return out;
  if (const auto it = value.find("layer"); it != value.end()) out.doc = *it;
  if (const auto it = value.find("modulators"); it != value.end()) out.modulators = *it;
  return out;
}

Json layerDocsToJson(const LayerDocs& docs) {
  Json out = Json::object();
  if (!docs.doc.is_null()) out["layer"] = docs.doc;
  if (!docs.modulators.is_null()) out["modulators"] = docs.modulators;
  return out;
}

}  // namespace ovrak::schema
