// What an undo entry captures and how it is put back into the tree.
#include <algorithm>
#include <cmath>

#include "ovrak/Commands.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/LayerNumbers.h"
#include "ovrak/schema/LayerRenumber.h"
#include "ovrak/schema/Surface.h"
#include "CachedPath.h"

namespace ovrak {

namespace {

using Json = History::Json;

bool applySamePath(PathView a, PathView b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

bool floatsDiffer(float a, float b) { return !(a == b); }

bool isProtocolClass(int c) { return c == 2 || c == 3 || c == 4; }

// A node document; an empty node writes as {} rather than null.
Json applyNodeDoc(const StateTree& tree, PathView path) {
  Json j = treejson::nodeJsonAt(tree, path);
  return j.is_object() ? j : Json::object();
}

const Json* member(const Json& j, const char* name) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(name);
  return it == j.end() ? nullptr : &*it;
}

void fire(StateTree& tree, const Path& path, std::vector<UiArgEdit> args) {
  UiEdit e;
  e.kind = UiEditKind::fire;
  e.path = path;
  e.args = std::move(args);
  tree.applyFireWith(e);
}

// Creates a missing node by the declarations of its kind.
void createNode(StateTree& tree, PathView path) {
  int slot = 0;
  std::size_t next = 0;
  if (tree.initListItem(path)) {
    // a list item, made by its list's schema
  } else if (schema::parseSlotPath(path, slot, next) && next == path.size()) {
    schema::declareLayer(tree, (slot % 128) / 16, slot % 16, slot / 128);
  } else if (const engine::CompositorSlot cs = engine::compositorSlotOf(path);
             cs.ok && cs.consumed == path.size() && cs.key == 0) {
    if (cs.effectIndex >= 0)
      schema::declareSlot(tree, path);
    else
      schema::resetEffectRack(tree, path);
  } else if (path.size() == 4 && surfaceOfPath(path) >= 0 && keys::nameOf(path[2].key) == "elements" &&
             keys::indexOf(path[3].key) >= 0 && keys::indexOf(path[3].key) < 256) {
    schema::declareSurfaceElement(tree, path);
  } else {
    tree.ensureNode(path);
  }
  tree.touch(path);
}

bool sameShape(const Property& a, const Property& b) {
  const auto& oa = schema::optionList(a.optionNames);
  const auto& ob = schema::optionList(b.optionNames);
  return a.type == b.type && a.minValue == b.minValue && a.maxValue == b.maxValue && oa == ob &&
         a.visible == b.visible && a.bindable == b.bindable && a.signal == b.signal && a.scale == b.scale;
}

void assignAt(StateTree& tree, Path& path, const Json& doc, int depth) {
  if (path.empty()) return;
  if (!tree.findNode(path)) createNode(tree, path);
  const KeyId commandsKey = keys::commands().key;
  bool structural = false;
  std::vector<KeyId> keptProps;
  if (const Json* props = member(doc, "props"); props && props->is_array()) {
    for (const Json& el : *props) {
      const Json* name = member(el, "name");
      if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
      const KeyId k = keys::intern(name->get_ref<const std::string&>());
      keptProps.push_back(k);
      Property read = treejson::readProp(el);
      StateNode* node = tree.findNode(path);
      Property* existing = node->prop(k);
      if (!existing) {
        node->props.emplace_back(k, std::move(read));
        structural = true;
      } else if (existing->transient) {
        continue;
      } else if (sameShape(*existing, read)) {
        const History::PropValue want = History::PropValue::of(read);
        if (!(History::PropValue::of(*existing) == want)) {
          path.push_back(Seg(k));
          writePropValue(tree, path, want);
          path.pop_back();
        }
      } else {
        *existing = std::move(read);
        structural = true;
      }
    }
  }
  {
    StateNode* node = tree.findNode(path);
    const std::size_t before = node->props.size();
    std::erase_if(node->props, [&](const auto& kp) {
      return !kp.second.transient && std::find(keptProps.begin(), keptProps.end(), kp.first) == keptProps.end();
    });
    structural = structural || node->props.size() != before;
  }
  const std::size_t childrenBefore = tree.findNode(path)->children.size();
  std::vector<KeyId> keptChildren;
  if (const Json* children = member(doc, "children"); children && children->is_array()) {
    for (const Json& el : *children) {
      const Json* name = member(el, "name");
      if (!name || !name->is_string()) continue;
      const std::string& text = name->get_ref<const std::string&>();
      // Deeper children are dropped, as the tree's JSON reader drops them.
      if (text.empty() || text == "commands" || depth >= treejson::kMaxReadDepth) continue;
      const KeyId k = keys::intern(text);
      keptChildren.push_back(k);
      path.push_back(Seg(k));
      assignAt(tree, path, el, depth + 1);
      path.pop_back();
    }
  }
  StateNode* node = tree.findNode(path);
  std::erase_if(node->children, [&](const auto& kc) {
    return kc.first != commandsKey &&
           std::find(keptChildren.begin(), keptChildren.end(), kc.first) == keptChildren.end();
  });
  if (structural || node->children.size() != childrenBefore) tree.touch(path);
}

}  // namespace

History::PropValue History::PropValue::of(const Property& prop) {
  PropValue v;
  v.fval = prop.fval;
  v.sval = prop.sval;
  v.bindMin = prop.bindMin;
  v.bindMax = prop.bindMax;
  v.bindThreshold = prop.bindThreshold;
  for (int c = 0; c < kBindSlots; ++c)
    if (!isProtocolClass(c)) v.binds[c] = prop.binds[c];
  return v;
}

bool operator==(const History::PropValue& a, const History::PropValue& b) {
  return a.fval == b.fval && a.bindMin == b.bindMin && a.bindMax == b.bindMax && a.bindThreshold == b.bindThreshold &&
         a.sval == b.sval && a.binds == b.binds;
}

void writePropValue(StateTree& tree, PathView path, const History::PropValue& value) {
  if (!tree.findProp(path)) return;
  if (tree.findProp(path)->type == PropType::Text)
    tree.setText(path, value.sval);
  else
    tree.setFloat(path, value.fval);
  Property* p = tree.findProp(path);
  bool changed = false;
  for (int c = 0; c < kBindSlots; ++c) {
    if (isProtocolClass(c) || p->binds[c] == value.binds[c]) continue;
    p->binds[c] = value.binds[c];
    changed = true;
  }
  if (floatsDiffer(p->bindMin, value.bindMin) || floatsDiffer(p->bindMax, value.bindMax) ||
      floatsDiffer(p->bindThreshold, value.bindThreshold)) {
    p->bindMin = value.bindMin;
    p->bindMax = value.bindMax;
    p->bindThreshold = value.bindThreshold;
    changed = true;
  }
  if (changed) tree.touch(path.first(path.size() - 1));
}

void assignSubtree(StateTree& tree, PathView path, const Json& doc) {
  Path p(path.begin(), path.end());
  assignAt(tree, p, doc, 0);
}

Json captureDoc(const StateTree& tree, PathView path) {
  if (tree.findNode(path)) return applyNodeDoc(tree, path);
  if (const Property* p = path.empty() ? nullptr : tree.findProp(path)) {
    Json leaf = Json::object();
    leaf["leaf"] = treejson::writeProp(*p);
    return leaf;
  }
  return Json::object();
}

void restoreDoc(StateTree& tree, PathView path, const Json& doc) {
  if (const Json* leaf = member(doc, "leaf")) {
    if (tree.findProp(path)) writePropValue(tree, path, History::PropValue::of(treejson::readProp(*leaf)));
    return;
  }
  assignSubtree(tree, path, doc);
}

LayerFlags ontoBelowFlags(const StateTree& tree, int deck, int side) {
  LayerFlags out;
  out.size = 16;
  if (deck < 0 || deck > 7 || side < 0 || side > 1) return out;
  const auto occupied = schema::layerOccupancy(tree, deck, side);
  for (int j = 0; j < 16; ++j) {
    if (!occupied[j]) continue;
    const Property* p = tree.findProp(schema::slotOntoBelowPath(side * 128 + deck * 16 + j));
    if (p && !(p->fval == 0.f)) out.set(j, true);
  }
  return out;
}

void restoreOntoBelow(StateTree& tree, int deck, int side, const LayerFlags& flags, int from, int to) {
  if (flags.empty() || !schema::hasSide(tree, deck, side)) return;
  for (int i = 0; i < flags.size && i <= 15; ++i) {
    int now = i;
    if (i == from)
      now = to;
    else if (from < to && from < i && i <= to)
      now = i - 1;
    else if (to < from && to <= i && i < from)
      now = i + 1;
    if (now < 0 || now > 15) continue;
    const Path& p = schema::slotOntoBelowPath(side * 128 + deck * 16 + now);
    if (tree.findProp(p)) tree.setFloat(p, flags.test(i) ? 1.f : 0.f);
  }
}

void captureGridRemoval(StateTree& tree, int deck, int index, History::Entry& e) {
  e.grid = true;
  e.cardLayers = Json::object();
  e.cardStamps.clear();
  for (const auto& [id, stamp] : schema::rowStampsByCard(tree, deck, index)) e.cardStamps[id] = stamp;
  for (auto& [id, doc] : schema::cardStates(tree, deck)) {
    const schema::LayerDocs pair = schema::takeLayerDoc(doc, index);
    if (!pair.doc.is_null() || !pair.modulators.is_null())
      e.cardLayers[std::to_string(id)] = schema::layerDocsToJson(pair);
  }
  if (index < 0 || index > 15 || !schema::hasSide(tree, deck, 1)) return;
  if (!schema::layerOccupancy(tree, deck, 1)[index] || schema::layerCount(tree, deck, 1) <= 1) return;
  e.previewLayer = applyNodeDoc(tree, schema::slotPath(128 + deck * 16 + index));
  e.previewOntoBelow = ontoBelowFlags(tree, deck, 1);
  e.previewId = deckPreviewId(tree, deck);
  if (e.previewId < 0) return;
  Json layer = e.previewLayer;
  layer["name"] = std::to_string(index);
  const Json cells = schema::copyCellContent(Json{{"layers", Json{{"children", Json::array({layer})}}}});
  if (cells.contains("children") && cells["children"].is_array() && !cells["children"].empty())
    e.cardLayers[std::to_string(e.previewId)] = Json{{"layer", cells["children"][0]}};
}

std::int32_t deckPreviewId(const StateTree& tree, int deck) {
  static const Seg previewId(keys::intern("previewId"));
  const Property* p = tree.findProp(schema::cardsKeyPath(deck, previewId));
  return p ? roundArg(p->fval) : -1;
}

std::int32_t storedArg(const std::vector<UiArgEdit>& args, PathView path) {
  for (auto it = args.rbegin(); it != args.rend(); ++it)
    if (!it->isText && applySamePath(it->path, path)) return roundArg(it->value);
  return -1;
}

void setArg(std::vector<UiArgEdit>& args, PathView path, float value) {
  for (UiArgEdit& a : args)
    if (applySamePath(a.path, path)) {
      a.value = value;
      a.isText = false;
      return;
    }
  args.emplace_back(Path(path.begin(), path.end()), value);
}

void History::captureAfter(StateTree& tree, Entry& e) {
  if (!e.needsAfter) return;
  if (e.kind == EditScope::layerRemoval) {
    const int d = storedArg(e.args, OVRAK_PATH("compositor/commands/layerDeck"));
    const int b = storedArg(e.args, OVRAK_PATH("compositor/commands/layerBank"));
    e.afterDoc = e.count <= schema::layerCount(tree, d, b) ? e.beforeDoc : Json();
  } else if (e.kind == EditScope::subtrees) {
    e.afterDoc = Json::array();
    for (const Path& r : e.roots) e.afterDoc.push_back(captureDoc(tree, r));
  } else {
    e.afterDoc = applyNodeDoc(tree, e.path);
  }
  e.needsAfter = false;
  e.waitSettle = false;
}

namespace {

void undoGridRemoval(StateTree& tree, int deck, int p, int position, int n, const History::Entry& e) {
  if (schema::hasSide(tree, deck, 1) && schema::layerCount(tree, deck, 1) == n && n < 16) {
    const Path& s = schema::slotPath(128 + deck * 16 + n);
    const int c = deckPreviewId(tree, deck);
    if (e.previewLayer.is_null() || c != e.previewId) {
      Json copy = e.beforeDoc;
      if (!copy.is_object()) copy = Json::object();
      Json content = schema::blankContent();
      if (c >= 0 && e.cardLayers.is_object() && e.cardLayers.contains(std::to_string(c))) {
        const schema::LayerDocs pair = schema::layerDocsFromJson(e.cardLayers[std::to_string(c)]);
        if (pair.doc.is_object() && pair.doc.contains("children") && pair.doc["children"].is_array())
          for (const Json& child : pair.doc["children"])
            if (child.is_object() && schema::nameOf(child) == "content") content = child;
      }
      content["name"] = "content";
      if (!copy.contains("children") || !copy["children"].is_array()) copy["children"] = Json::array();
      bool replaced = false;
      for (Json& child : copy["children"])
        if (child.is_object() && schema::nameOf(child) == "content") {
          child = content;
          replaced = true;
        }
      if (!replaced) copy["children"].push_back(content);
      assignSubtree(tree, s, copy);
    } else {
      assignSubtree(tree, s, e.previewLayer);
      if (!e.previewOntoBelow.empty() && schema::hasSide(tree, deck, 1)) {
        for (int i = 0; i < e.previewOntoBelow.size && i <= 15 && i < e.count; ++i) {
          const int now = i < p ? i : i == p ? n : i - 1;
          if (now < 0 || now > 15) continue;
          const Path& path = schema::slotOntoBelowPath(128 + deck * 16 + now);
          if (tree.findProp(path)) tree.setFloat(path, e.previewOntoBelow.test(i) ? 1.f : 0.f);
        }
      }
    }
  }
  schema::cellStates(tree, deck, [&](Json& doc, int id) {
    schema::LayerDocs pair;
    const std::string key = std::to_string(id);
    if (e.cardLayers.is_object() && e.cardLayers.contains(key)) pair = schema::layerDocsFromJson(e.cardLayers[key]);
    schema::insertLayerDoc(doc, position, pair);
    if (n != position) schema::moveLayerInDoc(doc, position, n);
  });
  schema::cellStamps(tree, deck, [&](std::string& stamps, int id) {
    const auto it = e.cardStamps.find(id);
    schema::insertLayerInMap(stamps, position, it == e.cardStamps.end() ? 0 : it->second);
    if (n != position && n >= 0 && n <= 15 && position >= 0 && position <= 15)
      schema::applyLayerMoveToMap(stamps, position, n);
  });
}

void undoLayerRemoval(StateTree& tree, const History::Entry& e) {
  const int d = storedArg(e.args, OVRAK_PATH("compositor/commands/layerDeck"));
  const int b = std::clamp(storedArg(e.args, OVRAK_PATH("compositor/commands/layerBank")), 0, 1);
  const int p = storedArg(e.args, OVRAK_PATH("compositor/commands/layerSlot"));
  if (d < 0 || d > 7 || !schema::hasSide(tree, d, b)) return;
  const int n = schema::layerCount(tree, d, b);
  if (n >= 16) return;
  const int position = std::clamp(p, 0, n);
  assignSubtree(tree, schema::slotPath(b * 128 + d * 16 + n), e.beforeDoc);
  if (e.count == n + 1 && !e.ontoBelow.empty() && schema::hasSide(tree, d, b)) {
    for (int i = 0; i < e.ontoBelow.size && i <= 15 && i < e.count; ++i) {
      const int now = i < p ? i : i == p ? n : i - 1;
      if (now < 0 || now > 15) continue;
      const Path& path = schema::slotOntoBelowPath(b * 128 + d * 16 + now);
      if (tree.findProp(path)) tree.setFloat(path, e.ontoBelow.test(i) ? 1.f : 0.f);
    }
  }
  if (e.grid) undoGridRemoval(tree, d, p, position, n, e);
  if (position != n) {
    std::vector<UiArgEdit> args;
    setArg(args, OVRAK_PATH("compositor/commands/layerDeck"), float(d));
    setArg(args, OVRAK_PATH("compositor/commands/layerSlot"), float(n));
    setArg(args, OVRAK_PATH("compositor/commands/layerTo"), float(position));
    setArg(args, OVRAK_PATH("compositor/commands/layerBank"), float(b));
    fire(tree, OVRAK_PATH("compositor/commands/layerShift"), std::move(args));
  }
}

void undoEffectMove(StateTree& tree, const History::Entry& e) {
  const Path& stackArg = effectCommandPath("effectStack");
  const Path& fromArg = effectCommandPath("effectFrom");
  const Path& toStackArg = effectCommandPath("effectToStack");
  const Path& toPosArg = effectCommandPath("effectToPos");
  const Path& countArg = effectCommandPath("effectCount");
  const Path& insertArg = effectCommandPath("effectInsert");
  const int stack = storedArg(e.args, stackArg), from = storedArg(e.args, fromArg);
  const int toStack = storedArg(e.args, toStackArg), toPos = storedArg(e.args, toPosArg);
  std::vector<UiArgEdit> args = e.args;
  setArg(args, stackArg, float(toStack));
  setArg(args, fromArg, float(toPos));
  setArg(args, toStackArg, float(stack));
  setArg(args, toPosArg, float(from));
  const bool inserted = toStack != stack && storedArg(e.args, insertArg) > 0;
  setArg(args, insertArg, 0.f);
  fire(tree, effectCommandPath("effectMove"), std::move(args));
  const int c = storedArg(e.args, countArg);
  std::vector<UiArgEdit> remove;
  if (inserted) {
    setArg(remove, stackArg, float(toStack));
    setArg(remove, fromArg, float(toPos));
    setArg(remove, countArg, float(c));
  } else if (toStack != stack && e.count >= 0 && toPos - e.count + c > 0) {
    setArg(remove, stackArg, float(toStack));
    setArg(remove, fromArg, float(e.count));
    setArg(remove, countArg, float(toPos - e.count + c));
  } else {
    return;
  }
  fire(tree, effectCommandPath("effectSlotRemove"), std::move(remove));
}

void undoLayerShift(StateTree& tree, const History::Entry& e) {
  const Path& slotArg = OVRAK_PATH("compositor/commands/layerSlot");
  const Path& toArg = OVRAK_PATH("compositor/commands/layerTo");
  const int from = storedArg(e.args, slotArg);
  const int to = storedArg(e.args, toArg);
  const int b = std::clamp(storedArg(e.args, OVRAK_PATH("compositor/commands/layerBank")), 0, 1);
  const int d = storedArg(e.args, OVRAK_PATH("compositor/commands/layerDeck"));
  restoreOntoBelow(tree, d, b, e.ontoBelow, from, to);
  if (e.grid) restoreOntoBelow(tree, d, 1, e.previewOntoBelow, from, to);
  std::vector<UiArgEdit> args = e.args;
  setArg(args, slotArg, float(to));
  setArg(args, toArg, float(from));
  fire(tree, OVRAK_PATH("compositor/commands/layerShift"), std::move(args));
}

}  // namespace

void History::applyEntry(History& history, StateTree& tree, const Entry& e, bool beforeSide) {
  history.suspended_ = true;
  switch (e.kind) {
    case EditScope::value:
      writePropValue(tree, e.path, beforeSide ? e.before : e.after);
      break;
    case EditScope::subtree:
      assignSubtree(tree, e.path, beforeSide ? e.beforeDoc : e.afterDoc);
      break;
    case EditScope::subtrees: {
      const Json& docs = beforeSide ? e.beforeDoc : e.afterDoc;
      const std::size_t n = docs.is_array() ? docs.size() : 0;
      for (std::size_t i = 0; i < e.roots.size() && i < n; ++i) restoreDoc(tree, e.roots[i], docs[i]);
      break;
    }
    case EditScope::layerRemoval:
      if (beforeSide)
        undoLayerRemoval(tree, e);
      else
        fire(tree, OVRAK_PATH("compositor/commands/layerRemove"), e.args);
      break;
    case EditScope::reorder:
      if (!beforeSide)
        fire(tree, e.path, e.args);
      else if (applySamePath(e.path, effectCommandPath("effectMove")))
        undoEffectMove(tree, e);
      else if (applySamePath(e.path, OVRAK_PATH("compositor/commands/layerShift")))
        undoLayerShift(tree, e);
      else
        fire(tree, e.path, e.args);  // a content swap is its own inverse
      break;
    default:
      break;
  }
  history.suspended_ = false;
}

}  // namespace ovrak
