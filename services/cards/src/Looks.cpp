// The forms a look takes on decks of each mode, one layer slot's content, and
// writing a look into a deck bank.
#include "ovrak/cards/Looks.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/History.h"
#include "ovrak/cards/Extras.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::cards {

namespace {

constexpr int kGridMode = 2;

bool looksIsGridDeck(const StateTree& tree, int deck) { return schema::deckMode(tree, deck) == kGridMode; }

int looksSlotId(int deck, int layer, int bank) { return bank * 128 + deck * 16 + layer; }

// A template tree with deck d of 3 slots, the preview side for bank 1, and
// the listed slots of bank b.
StateTree looksTemplate(int deck, int bank, const std::vector<int>& layers) {
  StateTree t;
  schema::declareDeck(t, deck, 3);
  if (bank == 1) schema::declarePick(t, deck, 3);
  for (int l : layers)
    if (!t.findNode(schema::slotPath(looksSlotId(deck, l, bank)))) schema::declareLayer(t, deck, l, bank);
  return t;
}

}  // namespace

std::string emptyContentText(const StateTree& tree, int deck) {
  return looksIsGridDeck(tree, deck) ? schema::gridContentText() : blankContentText();
}

Json contentModulators(const Json&, const Json&) { return Json::object(); }

Json deckContent(const StateTree& tree, int deck, int bank) {
  Json capture = captureContent(tree, deck, bank);
  if (!looksIsGridDeck(tree, deck)) return capture;
  const Json cells = schema::copyCellContent(capture);
  return schema::makeGridDoc(cells, contentModulators(capture, cells), Json());
}

std::string deckLookText(const StateTree& tree, int deck, int bank, const Json& extras) {
  if (static_cast<unsigned>(deck) > 7u || looksIsGridDeck(tree, deck))
    return contentText(withExtras(deckContent(tree, deck, bank), extras));
  // The capture's text written straight from the tree: the document would only be dumped.
  static const std::string defaultText = schema::compactText(defaultLook());
  const bool hasExtras = extras.is_object() && !extras.empty();
  std::string text = "{";
  if (hasExtras) {
    text += "\"extras\":";
    text += schema::compactText(extras);
    text += ',';
  }
  text += "\"layers\":";
  treejson::appendNodeText(text, tree, schema::layersPath(deck, bank));
  text += ",\"master\":";
  treejson::appendNodeText(text, tree, schema::masterPath(deck, bank));
  if (const Property* p = tree.findProp(pickPath(deck, bank))) {
    text += ",\"pick\":";
    text += schema::compactText(treejson::writeProp(*p));
  }
  if (const Property* p = tree.findProp(pickPosPath(deck, bank))) {
    text += ",\"pickPos\":";
    text += schema::compactText(treejson::writeProp(*p));
  }
  text += '}';
  return !hasExtras && text == defaultText ? blankContentText() : text;
}

Json contentForDeck(const StateTree& tree, int deck, const Json& doc) {
  const bool grid = looksIsGridDeck(tree, deck);
  if (!isFilledCard(doc)) return grid ? schema::gridContent() : defaultLook();
  if (grid) {
    const Json cells = schema::copyCellContent(doc);
    const auto extras = doc.find("extras");
    return schema::makeGridDoc(cells, contentModulators(doc, cells), extras != doc.end() ? *extras : Json());
  }
  Json out = doc;
  out.erase("column");
  return out;
}

LayerContent layerContentDoc(const StateTree& tree, int deck, int layer, int bank) {
  LayerContent out;
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(layer) > 15u || static_cast<unsigned>(bank) > 1u)
    return out;
  const Path& content = schema::generatorSlotPath(2 * looksSlotId(deck, layer, bank));
  if (!tree.findNode(content)) return out;
  out.content = treejson::nodeJsonAt(tree, content);
  out.content["name"] = "content";
  return out;
}

bool setLayerContent(StateTree& tree, int deck, int layer, const Json& content, int bank) {
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(layer) > 15u || static_cast<unsigned>(bank) > 1u)
    return false;
  const Path path = schema::generatorSlotPath(2 * looksSlotId(deck, layer, bank));
  if (!tree.findNode(path)) return false;
  Json doc = content.is_object() ? content : schema::blankContent();
  doc["name"] = "content";
  assignSubtree(tree, path, doc);
  const StateTree templ = looksTemplate(deck, bank, {layer});
  completeFromTemplate(tree, templ, path);
  tree.touch(schema::slotPath(looksSlotId(deck, layer, bank)));
  return true;
}

void completeFromTemplate(StateTree& tree, const StateTree& templ, PathView path) {
  StateNode* node = tree.findNode(path);
  const StateNode* from = templ.findNode(path);
  if (!node || !from || !node->lacksAnyOf(*from)) return;
  node->fillMissingFrom(*from);
  tree.touch(path);
}

void applyPickProp(StateTree& tree, PathView path, const Json& prop) {
  if (!prop.is_object() || !tree.findProp(path)) return;
  History::PropValue value = History::PropValue::of(treejson::readProp(prop));
  value.sval = tree.findProp(path)->sval;  // the property's text is not the look's to change
  writePropValue(tree, path, value);
}

bool applyContent(StateTree& tree, int deck, const Json& look, int bank) {
  const auto entries = layerEntries(look);
  if (entries.empty() || static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(bank) > 1u) return false;
  std::vector<int> wanted;
  for (const auto& [index, element] : entries) wanted.push_back(index);
  for (int index : deckLayerIndexes(tree, deck, bank))
    if (std::find(wanted.begin(), wanted.end(), index) == wanted.end()) schema::removeLayer(tree, deck, index, bank);
  for (const auto& [index, element] : entries) assignSubtree(tree, schema::slotPath(looksSlotId(deck, index, bank)), *element);
  assignSubtree(tree, schema::masterPath(deck, bank), memberOrEmpty(look, "master"));

  const StateTree templ = looksTemplate(deck, bank, wanted);
  for (int index : wanted) completeFromTemplate(tree, templ, schema::slotPath(looksSlotId(deck, index, bank)));
  completeFromTemplate(tree, templ, schema::masterPath(deck, bank));

  if (const auto pick = look.find("pick"); pick != look.end()) applyPickProp(tree, pickPath(deck, bank), *pick);
  if (const auto pos = look.find("pickPos"); pos != look.end()) applyPickProp(tree, pickPosPath(deck, bank), *pos);
  tree.touch(bank == 1 ? schema::deckPreviewPath(deck) : schema::deckPath(deck));
  return true;
}

Json gridContentOnDeck(const StateTree& tree, int deck, const Json& content) {
  return schema::deckDocFromContent(schema::copyCellContent(content), treejson::nodeJsonAt(tree, schema::deckLayersPath(deck)),
                                    treejson::nodeJsonAt(tree, schema::deckMasterPath(deck)));
}

Json expandGridContent(int deck, const Json& content) {
  const Json cells = schema::copyCellContent(content);
  StateTree t;
  schema::declareDeck(t, deck, 3);
  const int rows = std::min(schema::cellLayerCount(cells), 16);
  for (int i = 0; i < rows; ++i)
    if (!t.findNode(schema::slotPath(looksSlotId(deck, i, 0)))) schema::declareLayer(t, deck, i, 0);
  return schema::deckDocFromContent(cells, treejson::nodeJsonAt(t, schema::deckLayersPath(deck)),
                                    treejson::nodeJsonAt(t, schema::deckMasterPath(deck)));
}

Json columnLook(const StateTree& tree, int deck, const Json& content) {
  if (!looksIsGridDeck(tree, deck)) return content;
  Json look = gridContentOnDeck(tree, deck, content);
  if (auto layers = look.find("layers"); layers != look.end() && layers->is_object())
    if (auto children = layers->find("children"); children != layers->end() && children->is_array())
      for (Json& element : *children) {
        if (!element.is_object()) continue;
        const auto props = element.find("props");
        if (props == element.end() || !props->is_array()) continue;
        Json kept = Json::array();
        for (Json& p : *props)
          if (schema::nameOf(p) != "column") kept.push_back(std::move(p));
        *props = std::move(kept);
      }
  look["column"] = true;
  if (content.is_object())
    if (const auto extras = content.find("extras"); extras != content.end() && extras->is_object() && !extras->empty())
      look["extras"] = *extras;
  return look;
}

bool loadContent(StateTree& tree, int deck, const Json& content, int bank, int column) {
  if (static_cast<unsigned>(bank) > 1u || !schema::hasSide(tree, deck, bank) || !isFilledCard(content) ||
      !schema::withinDepth(content, schema::kMaxLookDepth))
    return false;
  if (looksIsGridDeck(tree, deck)) {
    if (!applyContent(tree, deck, gridContentOnDeck(tree, deck, content), bank)) return false;
    static const KeyId columnKey = keys::intern("column");
    for (int index : deckLayerIndexes(tree, deck, bank)) {
      const Path& p = schema::slotKeyPath(looksSlotId(deck, index, bank), Seg(columnKey));
      const Property* prop = tree.findProp(p);
      if (prop && prop->fval != static_cast<float>(column)) tree.setFloat(p, static_cast<float>(column));
    }
    return true;
  }
  if (schema::isGridContent(content)) return applyContent(tree, deck, expandGridContent(deck, content), bank);
  return applyContent(tree, deck, content, bank);
}

}  // namespace ovrak::cards
