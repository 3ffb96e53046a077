// Looks: the capture of one deck bank into a document, its canonical text and
// the lenient reading of a stored text back into a document.
#include <string>
#include <utility>
#include <vector>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak::schema {

namespace {

const Json& looksEmptyObject() {
  static const Json empty = Json::object();
  return empty;
}

// Digits only, value up to 15 (leading zeros allowed), else -1.
int looksSlotIndex(std::string_view name) {
  if (name.empty()) return -1;
  int v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > 15) return -1;
  }
  return v;
}

struct LookKeys {
  Seg pick{keys::intern("pick")};
  Seg pickPos{keys::intern("pickPos")};
  KeyId modulators = keys::intern("modulators");
};
const LookKeys& lookKeys() {
  static const LookKeys k;
  return k;
}

}  // namespace

int cellLayerCount(const Json& doc) {
  if (!doc.is_object() || isBlankCardContent(doc)) return 0;
  const auto byIndex = childrenByIndex(layersNode(doc));
  return byIndex.empty() ? 0 : byIndex.rbegin()->first + 1;
}

const std::string& blankContentText() {
  static const std::string text = "{\"blank\":true}";
  return text;
}

const Json& defaultLook() {
  static const Json look = [] {
    StateTree scratch;
    declareDeck(scratch, 0, 3);
    return captureContent(scratch, 0, 0);
  }();
  return look;
}

std::string contentText(const Json& doc) {
  if (doc == defaultLook()) return blankContentText();
  if (doc == gridContent()) return gridContentText();
  return compactText(doc);
}

Json parseContent(std::string_view text) {
  if (text.empty()) return Json();
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false, false);
  if (!doc.is_object() || !withinDepth(doc, kMaxLookDepth)) return Json();
  if (isBlankCardContent(doc)) return defaultLook();
  if (isGridContent(doc)) return doc;
  if (layerEntries(doc).empty()) return Json();
  return doc;
}

bool withinDepth(const Json& doc, int maxDepth) {
  std::vector<std::pair<const Json*, int>> open;
  open.emplace_back(&doc, 0);
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    if (!node->is_structured()) continue;
    if (depth >= maxDepth) return false;
    for (const Json& c : *node)
      if (c.is_structured()) open.emplace_back(&c, depth + 1);
  }
  return true;
}

std::vector<std::pair<int, const Json*>> layerEntries(const Json& doc) {
  std::vector<std::pair<int, const Json*>> out;
  if (!doc.is_object()) return out;
  const auto layers = doc.find("layers");
  if (layers == doc.end() || !layers->is_object()) return out;
  const auto children = layers->find("children");
  if (children == layers->end() || !children->is_array()) return out;
  unsigned seen = 0;
  for (const Json& e : *children) {
    if (!e.is_object()) continue;
    const auto n = e.find("name");
    if (n == e.end() || !n->is_string()) continue;
    const int i = looksSlotIndex(n->get_ref<const std::string&>());
    if (i < 0 || (seen & (1u << i))) continue;
    seen |= 1u << i;
    out.emplace_back(i, &e);
  }
  return out;
}

bool isFilledCard(const Json& doc) {
  if (!doc.is_object()) return false;
  return isGridContent(doc) || !layerEntries(doc).empty();
}

const Path& pickPath(int deck, int bank) {
  return bank == 1 ? deckPreviewKeyPath(deck, lookKeys().pick) : deckKeyPath(deck, lookKeys().pick);
}

const Path& pickPosPath(int deck, int bank) {
  return bank == 1 ? deckPreviewKeyPath(deck, lookKeys().pickPos) : deckKeyPath(deck, lookKeys().pickPos);
}

std::vector<int> deckLayerIndexes(const StateTree& tree, int deck, int bank) {
  std::vector<int> out;
  if (static_cast<unsigned>(deck) > 7u) return out;
  const StateNode* layers = tree.findNode(layersPath(deck, bank));
  if (!layers) return out;
  for (const auto& [key, child] : layers->children) {
    const int i = looksSlotIndex(keys::nameOf(key));
    if (i >= 0) out.push_back(i);
  }
  return out;
}

Json captureContent(const StateTree& tree, int deck, int bank) {
  Json look = Json::object();
  if (static_cast<unsigned>(deck) > 7u) {
    look["layers"] = Json::object();
    look["master"] = Json::object();
    return look;
  }
  look["layers"] = treejson::nodeJsonAt(tree, layersPath(deck, bank));
  look["master"] = treejson::nodeJsonAt(tree, masterPath(deck, bank));
  if (const Property* p = tree.findProp(pickPath(deck, bank))) look["pick"] = treejson::writeProp(*p);
  if (const Property* p = tree.findProp(pickPosPath(deck, bank))) look["pickPos"] = treejson::writeProp(*p);
  return look;
}

bool hasModulators(const StateTree& tree) { return tree.root.child(lookKeys().modulators) != nullptr; }

bool hasChildren(const Json& doc) {
  if (!doc.is_object()) return false;
  const auto c = doc.find("children");
  return c != doc.end() && c->is_array() && !c->empty();
}

bool isContentOwner(std::string_view owner) { return owner.size() >= 8 && owner.substr(0, 8) == "content/"; }

bool isNotContentOwner(std::string_view owner) { return !isContentOwner(owner); }

const Json& memberOrEmpty(const Json& doc, std::string_view name) {
  if (!doc.is_object()) return looksEmptyObject();
  const auto it = doc.find(name);
  return it != doc.end() && it->is_object() ? *it : looksEmptyObject();
}

std::vector<std::string> childNames(const Json& doc) {
  std::vector<std::string> out;
  if (!doc.is_object()) return out;
  const auto c = doc.find("children");
  if (c == doc.end() || !c->is_array()) return out;
  for (const Json& e : *c) {
    if (!e.is_object()) continue;
    const auto n = e.find("name");
    if (n != e.end() && n->is_string()) out.push_back(n->get<std::string>());
  }
  return out;
}

}  // namespace ovrak::schema
