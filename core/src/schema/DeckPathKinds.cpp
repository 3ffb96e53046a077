#include "ovrak/schema/DeckPathKinds.h"

#include <cstddef>

#include "ovrak/DeckSchema.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak::schema {

namespace {

struct PathKeys {
  KeyId compositor = keys::intern("compositor");
  KeyId decks = keys::intern("decks");
  KeyId preview = keys::intern("preview");
  KeyId master = keys::intern("master");
  KeyId layers = keys::intern("layers");
  KeyId content = keys::intern("content");
  KeyId mask = keys::intern("mask");
  KeyId plugin = keys::intern("plugin");
  KeyId deck = keys::intern("deck");
};
const PathKeys& pathKeys() {
  static const PathKeys k;
  return k;
}

}  // namespace

int classifyDeckPath(PathView path, int& deck) {
  const PathKeys& k = pathKeys();
  if (path.size() < 4 || path[0].key != k.compositor || path[1].key != k.decks) return 0;
  const int d = indexOfIndexKey(path[2].key, 8);
  if (d < 0) return 0;
  const std::size_t at = path[3].key == k.preview ? 4 : 3;
  if (path.size() <= at) return 0;
  int kind = 0;
  if (path[at].key == k.master) {
    kind = path.size() > at + 1 ? 3 : 0;
  } else if (path[at].key == k.layers && path.size() >= at + 3 && indexOfIndexKey(path[at + 1].key, 16) >= 0) {
    kind = path[at + 2].key == k.content ? 1 : 2;
  }
  if (kind != 0) deck = d;
  return kind;
}

int maskSourceSlot(PathView path) {
  const PathKeys& k = pathKeys();
  for (KeyId prop : {k.plugin, k.deck}) {
    int slot = 0;
    std::size_t next = 0;
    if (!parseSlotPath(path, slot, next) || next >= path.size()) continue;
    if (path[next].key != k.mask || path.size() != next + 2 || path[next + 1].key != prop) continue;
    return 2 * slot + 1;
  }
  return -1;
}

bool gridDeckMaskSlot(const StateTree& tree, int generatorSlot, bool mask) {
  if (!mask || static_cast<unsigned>(generatorSlot) > 511u) return false;
  return deckMode(tree, ((generatorSlot / 2) % 128) / 16) == 2;
}

}  // namespace ovrak::schema
