// Shared preview slots: computed from the two banks' documents, kept in step
// by the service's watch and its edit filters.
#include "ovrak/cards/SharedSlots.h"

#include <array>

#include <iostream>

#include "ovrak/KeyCatalog.h"
#include "ovrak/Services.h"
#include "ovrak/UiEdit.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::cards {

namespace {

constexpr int kSharedFirst = 256;
constexpr int kSharedEnd = 512;

// The "shared" property of a preview generator slot; the paths are built once.
const Path& sharedFlagPath(int generatorSlot) {
  static const std::array<Path, 256> paths = [] {
    std::array<Path, 256> out;
    for (int s = 0; s < 256; ++s) {
      out[std::size_t(s)] = schema::generatorSlotPath(kSharedFirst + s);
      out[std::size_t(s)].push_back(keys::shared());
    }
    return out;
  }();
  return paths[std::size_t(generatorSlot - kSharedFirst)];
}

const Property* sharedFlag(const StateTree& tree, int generatorSlot) {
  if (generatorSlot < kSharedFirst || generatorSlot >= kSharedEnd) return nullptr;
  return tree.findProp(sharedFlagPath(generatorSlot));
}

void writeDeckCount(StateTree& tree, int deck, int count) {
  setSharedCount(tree, deck, columnPosition(tree, deck, previewId(tree, deck)), count);
}

}  // namespace

bool isSlotShared(const StateTree& tree, int generatorSlot) {
  const Property* p = sharedFlag(tree, generatorSlot);
  return p && p->fval >= 0.5f;
}

int sharedFlagCount(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return 0;
  int n = 0;
  for (int k = 0; k < 32; ++k) n += isSlotShared(tree, kSharedFirst + deck * 32 + k) ? 1 : 0;
  return n;
}

void setSharedCount(StateTree& tree, int deck, int pos, int count) {
  if (static_cast<unsigned>(deck) > 7u || pos < 0) return;
  const Path p = cardKeyPath(deck, pos, "shared");
  if (const Property* prop = tree.findProp(p); prop && prop->fval != float(count)) tree.setFloat(p, float(count));
}

int refreshSharedFlags(StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u || !schema::isDeckLive(tree, deck) || !schema::deckHasLayers(tree, deck) ||
      !schema::hasSide(tree, deck, 1))
    return 0;
  Json doc = Json::object();
  doc["layers"] = treejson::nodeJsonAt(tree, schema::layersPath(deck, 1));
  const std::array<std::uint16_t, 16> alike = schema::layersMatchingLive(doc, tree, deck);
  int count = 0;
  for (int l = 0; l < 16; ++l)
    for (int kind = 0; kind < 2; ++kind) {
      const int s = kSharedFirst + deck * 32 + 2 * l + kind;
      const Property* p = sharedFlag(tree, s);
      if (!p) continue;
      const bool on = (alike[std::size_t(l)] & (kind == 0 ? 0x1 : 0x100)) != 0;
      if ((p->fval >= 0.5f) != on) tree.setFloat(sharedFlagPath(s), on ? 1.f : 0.f);
      count += on ? 1 : 0;
    }
  writeDeckCount(tree, deck, count);
  return count;
}

bool unshareSlot(StateTree& tree, int generatorSlot) {
  if (!isSlotShared(tree, generatorSlot)) return false;
  tree.setFloat(sharedFlagPath(generatorSlot), 0.f);
  const int deck = (generatorSlot % 256) / 32;
  writeDeckCount(tree, deck, sharedFlagCount(tree, deck));
  return true;
}

bool slotsPlayAlike(const StateTree& tree, int generatorSlotA, int generatorSlotB) {
  if (generatorSlotA < 0 || generatorSlotA >= kSharedEnd || generatorSlotB < 0 || generatorSlotB >= kSharedEnd)
    return false;
  const Path& a = schema::generatorSlotPath(generatorSlotA);
  const Path& b = schema::generatorSlotPath(generatorSlotB);
  if (!tree.findNode(a) || !tree.findNode(b)) return false;
  return schema::sameContent(treejson::nodeJsonAt(tree, a), treejson::nodeJsonAt(tree, b));
}

bool isGeneratorSlotEditPath(PathView path) {
  int g = 0;
  std::size_t next = 0;
  return schema::matchSlotPart(path, g, next);
}

EditVerdict sharedSlotEditFilter(StateTree& tree, const UiEdit& edit) {
  int g = 0;
  std::size_t next = 0;
  if (!schema::matchSlotPart(edit.path, g, next)) return EditVerdict::accepted();
  if (g >= kSharedFirst) {
    if (edit.path.size() == next + 1 && edit.path[next] == keys::shared()) return EditVerdict::refused();
    if (unshareSlot(tree, g))
      std::cout << "Cards: " << engine::slotLabel(g) << " edited \u2014 no longer carried over" << std::endl;
  } else if (unshareSlot(tree, g + kSharedFirst)) {
    std::cout << "Cards: " << engine::slotLabel(g) << " edited on air \u2014 " << engine::slotLabel(g + kSharedFirst)
              << " no longer carried over" << std::endl;
  }
  return EditVerdict::accepted();
}

}  // namespace ovrak::cards

namespace ovrak {

void Cards::resetPreviewWatches(int deck) {
  if (static_cast<unsigned>(deck) >= unsigned(kDecks)) return;
  sharedWatch_[std::size_t(deck)] = SharedWatch{};
  previewWatch_[std::size_t(deck)] = PreviewWatch{};
}

void Cards::watchSharedSlots(StateTree& t, int deck) {
  SharedWatch& w = sharedWatch_[std::size_t(deck)];
  // Both banks live under the deck node: while it stands still, so do they.
  const StateNode* node = t.findNode(schema::deckPath(deck));
  if (!node || (w.armed && node->version == w.deckVersion)) return;
  if (schema::hasPreviewSide(t, deck)) {
    for (int k = 0; k < 32; ++k) {
      const int s = 256 + deck * 32 + k;
      if (!cards::isSlotShared(t, s)) continue;
      const StateNode* preview = t.findNode(schema::generatorSlotPath(s));
      const StateNode* onAir = t.findNode(schema::generatorSlotPath(s - 256));
      const std::uint64_t pv = preview ? preview->version : 0, ov = onAir ? onAir->version : 0;
      if (pv == w.preview[std::size_t(k)] && ov == w.onAir[std::size_t(k)]) continue;
      if (!cards::slotsPlayAlike(t, s, s - 256) && cards::unshareSlot(t, s))
        std::cout << "Cards: " << engine::slotLabel(s) << " no longer carried over" << std::endl;
      // The flag's own change is not a change to watch.
      preview = t.findNode(schema::generatorSlotPath(s));
      w.preview[std::size_t(k)] = preview ? preview->version : 0;
      w.onAir[std::size_t(k)] = ov;
    }
  }
  w.armed = true;
  node = t.findNode(schema::deckPath(deck));
  w.deckVersion = node ? node->version : 0;
}

}  // namespace ovrak
