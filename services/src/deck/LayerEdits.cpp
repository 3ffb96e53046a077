#include "ovrak/services/LayerEdits.h"

#include <cmath>
#include <iostream>
#include <string>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/LayerRenumber.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/services/TreeSwaps.h"

namespace ovrak::deck {

namespace {

struct LayerEditKeys {
  Seg row{keys::intern("row")};
  Seg onAirId{keys::intern("onAirId")};
  Seg previewId{keys::intern("previewId")};
  Seg overrideSec{keys::intern("overrideSec")};
};
const LayerEditKeys& layerEditKeys() {
  static const LayerEditKeys k;
  return k;
}

const char* layerEditSideText(int side) { return side == 1 ? " preview" : ""; }

std::array<bool, 16> layerEditOccupancy(const StateTree& tree, int deck, int side) {
  return schema::layerOccupancy(tree, deck, side);
}

bool layerEditOccupied(const StateTree& tree, int deck, int side, int slot) {
  return slot >= 0 && slot <= 15 && layerEditOccupancy(tree, deck, side)[static_cast<std::size_t>(slot)];
}

int layerEditTop(const StateTree& tree, int deck, int side) {
  const auto occ = layerEditOccupancy(tree, deck, side);
  for (int l = 15; l >= 0; --l)
    if (occ[static_cast<std::size_t>(l)]) return l;
  return -1;
}

bool layerEditGrid(const StateTree& tree, int deck) { return deck >= 0 && deck <= 7 && schema::deckMode(tree, deck) == 2; }

int layerEditRounded(const Property* p, int fallback) {
  return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : fallback;
}

// Sets a number only where the property exists and differs.
void layerEditSet(StateTree& tree, PathView path, float v) {
  const Property* p = tree.findProp(path);
  if (p && p->fval != v) tree.setFloat(path, v);
}

}  // namespace

const Path& sidePath(int deck, int side) { return side == 1 ? schema::deckPreviewPath(deck) : schema::deckPath(deck); }

Path keyPath(PathView base, Seg key) {
  Path p(base.begin(), base.end());
  p.push_back(key);
  return p;
}

bool checkSide(const StateTree& tree, int deck, int side, const char* what) {
  if ((side == 0 || side == 1) && schema::hasSide(tree, deck, side)) return true;
  std::cerr << what << " ignored: deck " << deck + 1 << (side == 1 ? " has no preview open" : " does not exist")
            << std::endl;
  return false;
}

std::vector<int> sidesOf(const StateTree& tree, int deck, int bank) {
  if (!layerEditGrid(tree, deck)) return {bank};
  if (schema::hasPreviewSide(tree, deck)) return {0, 1};
  return {0};
}

bool addLayerOnSide(StateTree& tree, int deck, int side) {
  if (!checkSide(tree, deck, side, "Layer add")) return false;
  const auto occ = layerEditOccupancy(tree, deck, side);
  int slot = -1;
  for (int l = 0; l < 16 && slot < 0; ++l)
    if (!occ[static_cast<std::size_t>(l)]) slot = l;
  if (slot < 0) {
    std::cerr << "Layer add ignored: deck " << deck + 1 << " is full (16 layers)" << std::endl;
    return false;
  }
  schema::declareLayer(tree, deck, slot, side);
  tree.touch(schema::deckPath(deck));
  std::cout << "Deck " << deck + 1 << layerEditSideText(side) << ": layer " << slot + 1 << " created (slot " << slot
            << ")" << std::endl;
  return true;
}

bool layerAdd(StateTree& tree, int deck, int bank) {
  if (!layerEditGrid(tree, deck)) return addLayerOnSide(tree, deck, bank);
  int s = -1;
  const auto occ = layerEditOccupancy(tree, deck, 0);
  for (int l = 0; l < 16 && s < 0; ++l)
    if (!occ[static_cast<std::size_t>(l)]) s = l;
  if (!addLayerOnSide(tree, deck, 0)) return false;
  const bool preview = schema::hasPreviewSide(tree, deck);
  if (preview) addLayerOnSide(tree, deck, 1);
  if (s >= 0) {
    const Path col0 = keyPath(schema::slotPath(deck * 16 + s), keys::column());
    if (tree.findProp(col0))
      tree.setFloat(col0, static_cast<float>(layerEditRounded(
                              tree.findProp(schema::cardsKeyPath(deck, layerEditKeys().onAirId)), -1)));
    const Path col1 = keyPath(schema::slotPath(128 + deck * 16 + s), keys::column());
    if (preview && tree.findProp(col1))
      tree.setFloat(col1, static_cast<float>(layerEditRounded(
                              tree.findProp(schema::cardsKeyPath(deck, layerEditKeys().previewId)), -1)));
  }
  return true;
}

bool removeLayerOnSide(StateTree& tree, int deck, int slot, int side) {
  if (!checkSide(tree, deck, side, "Layer remove")) return false;
  if (!layerEditOccupied(tree, deck, side, slot)) {
    std::cerr << "Layer remove ignored: deck " << deck + 1 << layerEditSideText(side) << " layer slot " << slot
              << " does not exist" << std::endl;
    return false;
  }
  if (schema::layerCount(tree, deck, side) <= 1) {
    std::cerr << "Layer remove ignored: deck " << deck + 1 << " has only one layer" << std::endl;
    return false;
  }
  const int top = layerEditTop(tree, deck, side);
  if (slot != top && !shiftLayerOnSide(tree, deck, slot, top, side)) return false;
  const Path pick = keyPath(sidePath(deck, side), keys::pick());
  if (const Property* p = tree.findProp(pick)) {
    const int v = layerEditRounded(p, -1);
    if (slot < v && v <= top) {
      tree.setFloat(pick, static_cast<float>(v - 1));
      const Path pos = keyPath(sidePath(deck, side), keys::pickPos());
      if (tree.findProp(pos)) tree.setFloat(pos, static_cast<float>(v - 1));
    }
  }
  schema::removeLayer(tree, deck, top, side);
  ++structureCount();
  if (side == 0 && layerEditGrid(tree, deck)) resetGridRow(tree, deck, top);
  tree.touch(schema::deckPath(deck));
  std::cout << "Deck " << deck + 1 << layerEditSideText(side) << ": layer slot " << slot << " removed"
            << (slot != top ? " (the layers above moved down one slot)" : "") << std::endl;
  clearBadOntoBelow(tree, deck, side);
  return true;
}

bool layerRemove(StateTree& tree, int deck, int slot, int bank) {
  if (!layerEditGrid(tree, deck)) return removeLayerOnSide(tree, deck, slot, bank);
  if (!removeLayerOnSide(tree, deck, slot, 0)) return false;
  if (schema::hasPreviewSide(tree, deck) && layerEditOccupied(tree, deck, 1, slot) &&
      schema::layerCount(tree, deck, 1) > 1)
    removeLayerOnSide(tree, deck, slot, 1);
  const int n = schema::cellStates(tree, deck, [slot](schema::Json& doc, int) { schema::takeLayerDoc(doc, slot); });
  schema::cellStamps(tree, deck, [slot](std::string& text, int) { schema::removeLayerFromMap(text, slot); });
  if (n > 0)
    std::cout << "Deck " << deck + 1 << ": row " << slot + 1 << " removed from " << n << " stored column"
              << (n == 1 ? "" : "s") << std::endl;
  return true;
}

bool shiftLayerOnSide(StateTree& tree, int deck, int from, int to, int side) {
  if (!checkSide(tree, deck, side, "Layer shift")) return false;
  for (int s : {from, to})
    if (!layerEditOccupied(tree, deck, side, s)) {
      std::cerr << "Layer shift ignored: deck " << deck + 1 << layerEditSideText(side) << " layer slot " << s
                << " does not exist" << std::endl;
      return false;
    }
  if (from == to) return false;
  const int base = side * 128 + deck * 16;
  if (!shiftLayerInTree(tree, base + from, base + to)) return false;
  const int k = recordLayerShift(tree, base + from, base + to);
  if (side == 0 && layerEditGrid(tree, deck)) moveGridRowState(tree, deck, from, to);
  tree.touch(schema::deckPath(deck));
  std::cout << "Deck " << deck + 1 << layerEditSideText(side) << ": layer slot " << from << " -> slot " << to
            << " (op " << k << ")" << std::endl;
  return true;
}

bool layerShift(StateTree& tree, int deck, int from, int to, int bank) {
  if (!layerEditGrid(tree, deck)) {
    if (!shiftLayerOnSide(tree, deck, from, to, bank)) return false;
    clearBadOntoBelow(tree, deck, bank);
    return true;
  }
  if (!shiftLayerOnSide(tree, deck, from, to, 0)) return false;
  clearBadOntoBelow(tree, deck, 0);
  if (schema::hasPreviewSide(tree, deck) && layerEditOccupied(tree, deck, 1, from) &&
      layerEditOccupied(tree, deck, 1, to) && shiftLayerOnSide(tree, deck, from, to, 1))
    clearBadOntoBelow(tree, deck, 1);
  schema::cellStates(tree, deck, [from, to](schema::Json& doc, int) { schema::moveLayerInDoc(doc, from, to); });
  schema::cellStamps(tree, deck,
                     [from, to](std::string& text, int) { schema::applyLayerMoveToMap(text, from, to); });
  return true;
}

void resetGridRow(StateTree& tree, int deck, int row) {
  layerEditSet(tree, schema::cardsRowKeyPath(deck, row, keys::taking()), 0.f);
  layerEditSet(tree, schema::cardsRowKeyPath(deck, row, keys::columnLevel()), -1.f);
  layerEditSet(tree, schema::cardsRowKeyPath(deck, row, layerEditKeys().overrideSec), -1.f);
  const Path& cellRow = schema::cardsPreviewCellKeyPath(deck, layerEditKeys().row);
  const Property* r = tree.findProp(cellRow);
  if (r && layerEditRounded(r, -1) == row) {
    tree.setFloat(cellRow, -1.f);
    layerEditSet(tree, schema::cardsPreviewCellKeyPath(deck, keys::column()), -1.f);
  }
}

void moveGridRowState(StateTree& tree, int deck, int from, int to) {
  if (from == to) return;
  const int d = from < to ? 1 : -1;
  for (Seg key : {keys::taking(), keys::armSerial(), layerEditKeys().overrideSec, keys::columnLevel()}) {
    const Property* h = tree.findProp(schema::cardsRowKeyPath(deck, from, key));
    if (!h) continue;
    const float held = h->fval;
    for (int m = from; m != to; m += d) {
      const Property* next = tree.findProp(schema::cardsRowKeyPath(deck, m + d, key));
      if (next) layerEditSet(tree, schema::cardsRowKeyPath(deck, m, key), next->fval);
    }
    layerEditSet(tree, schema::cardsRowKeyPath(deck, to, key), held);
  }
  const Path& cellRow = schema::cardsPreviewCellKeyPath(deck, layerEditKeys().row);
  const Property* r = tree.findProp(cellRow);
  const int p = layerEditRounded(r, -1);
  if (!r || p < 0) return;
  int q = p;
  if (p == from)
    q = to;
  else if ((from < p && p <= to) || (to <= p && p < from))
    q = p - d;
  if (q != p) tree.setFloat(cellRow, static_cast<float>(q));
}

int clearBadOntoBelow(StateTree& tree, int deck, int side) {
  if (deck < 0 || deck > 7 || side < 0 || side > 1) return 0;
  const schema::LayerStack stack = schema::layerStack(tree, deck, side);
  int cleared = 0;
  bool prevValid = false;
  for (int i = 0; i < stack.layers.count; ++i) {
    const bool on = stack.ontoBelow[static_cast<std::size_t>(i)];
    const bool valid = i > 0 && on && !prevValid;
    if (on && !valid) {
      const int slot = side * 128 + deck * 16 + stack.layers.order[static_cast<std::size_t>(i)];
      tree.setFloat(schema::slotOntoBelowPath(slot), 0.f);
      std::cout << "Deck " << deck + 1 << layerEditSideText(side) << ": layer " << i + 1
                << (i == 0 ? " is the bottom layer" : " sits on a layer already Onto below")
                << " - its Onto below is cleared" << std::endl;
      ++cleared;
    }
    prevValid = valid;
  }
  return cleared;
}

}  // namespace ovrak::deck
