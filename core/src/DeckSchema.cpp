#include "ovrak/DeckSchema.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"

namespace ovrak {

namespace engine {

CompositorSlot compositorSlotOf(PathView path) {
  CompositorSlot out;
  if (path.size() < 5 || !(path[0] == keys::compositor()) || !(path[1] == keys::decks())) return out;
  const int d = keys::indexOf(path[2].key);
  if (d < 0 || d > 7) return out;
  std::size_t at = 0;
  int slot = 0;
  if (schema::parseSlotPath(path, slot, at)) {
    if (at < path.size() && path[at] == keys::effects()) {
      out.target = slot * 3 + 2;
      at += 1;
    } else if (at + 1 < path.size() && (path[at] == keys::content() || path[at] == keys::mask()) &&
               path[at + 1] == keys::effects()) {
      out.target = slot * 3 + (path[at] == keys::mask() ? 1 : 0);
      at += 2;
    } else {
      return out;
    }
  } else {
    at = 3;
    bool preview = false;
    if (path[at] == keys::preview()) {
      preview = true;
      ++at;
    }
    if (at + 1 >= path.size() || !(path[at] == keys::master()) || !(path[at + 1] == keys::effects())) return out;
    out.target = 768 + (preview ? 8 : 0) + d;
    at += 2;
  }
  if (at < path.size()) {
    if (path[at] == keys::slots()) {
      if (at + 1 >= path.size()) return out;
      const int k = keys::indexOf(path[at + 1].key);
      if (k < 0 || k > 7) return out;
      out.effectIndex = k;
      at += 2;
      if (at < path.size()) out.key = path[at++].key;
    } else {
      out.key = path[at++].key;
    }
  }
  out.consumed = at;
  out.ok = true;
  return out;
}

}  // namespace engine

namespace schema {

bool layerInMode2Deck(const StateTree& tree, int slotA, int slotB) {
  for (int s : {slotA, slotB})
    if (s >= 0 && s < kLayerSlots && deckMode(tree, (s % 128) / 16) == 2) return true;
  return false;
}

bool effectSlotKeyOf(PathView path, KeyId key, int& effectSlot) {
  const engine::CompositorSlot s = engine::compositorSlotOf(path);
  if (!s.ok || s.effectIndex < 0 || s.key != key || s.consumed != path.size()) return false;
  effectSlot = s.target * 8 + s.effectIndex;
  return true;
}

std::string defaultSurfaceName(int index) { return "Surface " + std::to_string(index + 1); }

}  // namespace schema

std::string deckDisplayName(const StateTree& tree, int deck) {
  std::string out;
  appendDeckDisplayName(out, tree, deck);
  return out;
}

void appendDeckDisplayName(std::string& out, const StateTree& tree, int deck) {
  if (deck >= 0 && deck < 8) {
    const StateNode* n = tree.findNode(schema::deckPath(deck));
    const Property* p = n ? n->prop(keys::name().key) : nullptr;
    if (p && !p->sval.empty()) {
      out.append(p->sval);
      return;
    }
  }
  char number[16];
  std::snprintf(number, sizeof number, "Deck %d", deck + 1);
  out.append(number);
}

namespace ui {

std::string generatorSlotLabel(const StateTree& tree, int g) {
  std::string out = deckDisplayName(tree, (g % 256) / 32);
  if (g / 256 == 1) out += " preview";
  out += " · Layer " + std::to_string((g / 2) % 16 + 1) + " · ";
  out += g % 2 ? "Mask" : "Content";
  return out;
}

}  // namespace ui
}  // namespace ovrak
