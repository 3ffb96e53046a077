#include "ovrak/services/DeckUpkeep.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/LayerEdits.h"
#include "ovrak/services/SlotParams.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/services/TreeSwaps.h"

namespace ovrak::deck {

namespace {

int upkeepRounded(const Property* p) { return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : -1; }

bool upkeepEditable(const StateTree& tree, int deck, int side) { return schema::hasSide(tree, deck, side); }

}  // namespace

void syncDecksLive(StateTree& tree) {
  bool any = false;
  for (int d = 0; d < 8; ++d) any |= schema::isDeckLive(tree, d);
  if (!any) {
    Path live = keyPath(schema::deckPath(0), keys::live());
    tree.ensureProp(live, PropType::Bool);
    tree.setFloat(live, 1.f);
  }
  for (int d = 0; d < 8; ++d) {
    const bool live = schema::isDeckLive(tree, d);
    const bool structured = schema::deckHasLayerNode(tree, d);
    if (live && !structured) {
      schema::declareDeck(tree, d, 3);
      tree.touch(schema::deckPath(d));
      std::cout << "Deck " << d + 1 << " created" << std::endl;
    } else if (!live && structured) {
      schema::stripDeck(tree, d);
      std::cout << "Deck " << d + 1 << " removed" << std::endl;
    }
  }
}

void packLayers(StateTree& tree) {
  for (int d = 0; d < 8; ++d)
    for (int side = 0; side < 2; ++side) {
      if (!upkeepEditable(tree, d, side)) continue;
      const char* sideText = side == 1 ? " preview" : "";
      if (schema::layerCount(tree, d, side) == 0) {
        schema::declareLayer(tree, d, 0, side);
        tree.touch(schema::deckPath(d));
        std::cout << "Deck " << d + 1 << sideText << ": layer 1 restored (a deck needs one)" << std::endl;
      }
      bool moved = false;
      for (;;) {
        const auto occ = schema::layerOccupancy(tree, d, side);
        int h = -1;
        for (int l = 15; l >= 0 && h < 0; --l)
          if (occ[static_cast<std::size_t>(l)]) h = l;
        int c = -1;
        for (int l = h - 1; l >= 0 && c < 0; --l)
          if (!occ[static_cast<std::size_t>(l)]) c = l;
        if (c < 0) break;
        const int base = side * 128 + d * 16;
        schema::declareLayer(tree, d, c, side);
        if (shiftLayerInTree(tree, base + c, base + h)) recordLayerShift(tree, base + c, base + h);
        schema::removeLayer(tree, d, h, side);
        ++structureCount();
        tree.touch(schema::deckPath(d));
        std::cout << "Deck " << d + 1 << sideText << ": layer slot " << c
                  << " was empty \u2014 the layers above it moved down one slot" << std::endl;
        moved = true;
      }
      if (moved) clearBadOntoBelow(tree, d, side);
      dropOrderChild(tree, sidePath(d, side));
    }
}

bool dropOrderChild(StateTree& tree, PathView path) {
  StateNode* n = tree.findNode(path);
  if (!n) return false;
  static const KeyId orderKey = keys::intern("order");
  const KeyId order = orderKey;
  if (std::erase_if(n->children, [order](const auto& c) { return c.first == order; }) == 0) return false;
  ++structureCount();
  tree.touch(path);
  return true;
}

bool syncPicks(StateTree& tree, UpkeepMemory& m) {
  bool changed = false;
  for (int side = 0; side < 2; ++side)
    for (int d = 0; d < 8; ++d) {
      const std::size_t at = static_cast<std::size_t>(side * 8 + d);
      const Path pickPath = keyPath(sidePath(d, side), keys::pick());
      const Path posPath = keyPath(sidePath(d, side), keys::pickPos());
      const Property* pick = tree.findProp(pickPath);
      const Property* pos = tree.findProp(posPath);
      if (!upkeepEditable(tree, d, side) || !pick || !pos) {
        m.lastPick[at] = m.lastPickPos[at] = -1;
        continue;
      }
      const schema::LayerOrder order = schema::layerOrder(tree, d, side);
      if (order.count == 0) continue;
      int p = upkeepRounded(pick);
      const int q = upkeepRounded(pos);
      if (m.lastPickPos[at] >= 0 && q != m.lastPickPos[at] && p == m.lastPick[at])
        p = order.order[static_cast<std::size_t>(std::clamp(q, 0, order.count - 1))];
      if (p < 0 || p > 15 || !order.occupied[static_cast<std::size_t>(p)]) p = order.order[0];
      int position = 0;
      for (int i = 0; i < order.count; ++i)
        if (order.order[static_cast<std::size_t>(i)] == p) position = i;
      if (upkeepRounded(pick) != p || pick->fval != static_cast<float>(p)) {
        tree.setFloat(pickPath, static_cast<float>(p));
        changed = true;
      }
      if (q != position) {
        tree.setFloat(posPath, static_cast<float>(position));
        changed = true;
      }
      m.lastPick[at] = p;
      m.lastPickPos[at] = position;
    }
  return changed;
}

bool settleContentInput(StateTree& tree, UpkeepMemory& m) {
  bool changed = false;
  for (int s = 0; s < 256; ++s) {
    const Path& content = schema::generatorSlotPath(2 * s);
    const StateNode* node = tree.findNode(content);
    int d = -1;
    if (node) {
      const int v = upkeepRounded(node->prop(keys::deck().key));
      d = v >= 0 && v <= 7 ? v : -1;
    }
    if (d >= 0) {
      const Property* plugin = node->prop(keys::plugin().key);
      if (plugin && !plugin->sval.empty()) {
        if (d == m.lastContentDeck[static_cast<std::size_t>(s)]) {
          tree.setFloat(keyPath(content, keys::deck()), -1.f);
          d = -1;
        } else {
          tree.setText(keyPath(content, keys::plugin()), "");
          clearParams(tree, 2 * s);
        }
        changed = true;
      }
    }
    m.lastContentDeck[static_cast<std::size_t>(s)] = d;
  }
  return changed;
}

}  // namespace ovrak::deck
