#include <algorithm>
#include <array>

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

using namespace dk;

long long leadingNumber(std::string_view text) {
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (n < 1000000000000LL) n = n * 10 + (c - '0');  // saturates well above any slot count
  }
  return n;
}

namespace {

// Drops the children whose key starts with a number of n or more.
void trimSlots(StateNode* layers, int n) {
  if (!layers) return;
  std::erase_if(layers->children,
                [n](const auto& c) { return leadingNumber(keys::nameOf(c.first)) >= n; });
}

void dropOrder(StateNode* node) {
  if (!node) return;
  const KeyId k = order().key;
  std::erase_if(node->children, [k](const auto& c) { return c.first == k; });
}

void declareGenerator(StateTree& tree, int layerSlot, int part, int side) {
  const int g = 2 * layerSlot + part;
  const bool content = part == 0;
  KeyPath p(generatorSlotPath(g));
  declareText(tree, p({keys::plugin()}), "", kNoBind);
  if (content) {
    declareValue(tree, p({keys::deck()}), PropType::Int, -1, -1, 7, kNoBind);
    declareOption(tree, p({route(), keys::state()}), 1, contentStateOptions(), kReadoutFlags | kEngineOut);
  }
  declareText(tree, p({pluginId()}), "", kNoBind);
  declareValue(tree, p({keys::generation()}), PropType::Int, 0, kReadoutFlags);
  declareValue(tree, p({video(), position()}), PropType::Float, 0, 0, 1, kReadoutFlags | kSignal);
  declareValue(tree, p({keys::opacity()}), PropType::Float, 1);
  declareText(tree, p({keys::paramsFor()}), "", kNoBind);
  tree.ensureNode(p({keys::params()}));
  declareText(tree, p({openPreset()}), "", kNoBind);
  resetTargetRack(tree, 3 * layerSlot + part);
  if (content) {
    declareValue(tree, p({autoMask()}), PropType::Bool, 0);
    declareValue(tree, p({autoMaskThreshold()}), PropType::Float, 0.1f, 0, 1);
    declareValue(tree, p({autoMaskSoftness()}), PropType::Float, 0.05f, 0, 0.25f);
    declareOption(tree, p({keys::transition()}), 0, layerTransitionOptions(), kNoBind);
    declareValue(tree, p({keys::fadeSec()}), PropType::Float, -1, -1, 10, kNoBind);
  }
  for (int i = 0; i < 8; ++i) {
    declareText(tree, p({keys::macros(), idx(i), param()}), "", kNoBind);
    declareValue(tree, p({keys::macros(), idx(i), keys::value()}), PropType::Float, 0, 0, 1, kNoBind | kEngineOut);
  }
  if (side == 1) declareValue(tree, p({keys::shared()}), PropType::Bool, 0, kReadoutFlags);
}
}  // namespace

void declareBlendMode(StateTree& tree, PathView path) { declareOption(tree, path, 0, blendModeOptions()); }

void declareHueSaturation(StateTree& tree, PathView hue, PathView saturation) {
  declareValue(tree, hue, PropType::Float, 0, 0, 360);
  declareValue(tree, saturation, PropType::Float, 1, 0, 2);
}

void declareFxItems(StateTree& tree, FxItemRef owner) {
  KeyPath p(owner.slot >= 0 ? slotPath(owner.slot) : masterPath(owner.deck, owner.bank));
  for (int k = 0; k < 4; ++k) {
    const Seg n = idx(k);
    declareOption(tree, p({keys::fx(), n, keys::effect()}), 0, fxKindOptions(), kNoBind);
    declareValue(tree, p({keys::fx(), n, keys::amount()}), PropType::Float, 0, 0, 1);
    declareValue(tree, p({keys::fx(), n, keys::character()}), PropType::Float, 0.5f, 0, 1);
  }
}

void declareLayer(StateTree& tree, int deck, int layer, int side) {
  const int s = side * 128 + deck * 16 + layer;
  {
    KeyPath p(slotPath(s));
    declareValue(tree, p({keys::opacity()}), PropType::Float, 1);
    KeyPath q(p.base());
    declareHueSaturation(tree, p({keys::hue()}), q({keys::saturation()}));
    declareSlotPalette(tree, s);
    declareBlendMode(tree, p({blendMode()}));
    declareValue(tree, p({ontoBelow()}), PropType::Bool, 0, kNoBind);
    declareOption(tree, p({keys::transition()}), 0, layerTransitionOptions(), kNoBind);
    declareValue(tree, p({keys::fadeSec()}), PropType::Float, -1, -1, 10, kNoBind);
    declareValue(tree, p({keys::column()}), PropType::Int, -1, -1, kCounterMax, kNoBind);
  }
  declareRowPilotSettings(tree, s, false);
  declareFxItems(tree, FxItemRef{s, deck, side});
  resetTargetRack(tree, 3 * s + 2);
  declareGenerator(tree, s, 0, side);
  declareGenerator(tree, s, 1, side);
}

void declarePick(StateTree& tree, int deck, int n) {
  n = std::clamp(n, 1, 16);
  KeyPath p(deckPreviewPath(deck));
  tree.ensureNode(p.base());
  declareValue(tree, p({keys::pick()}), PropType::Int, 0, 0, 15);
  declareValue(tree, p({keys::pickPos()}), PropType::Int, 0, 0, 15);
  declareOption(tree, p({keys::transition()}), 1, transitionOptions(), kReadoutFlags);
  declareValue(tree, p({keys::fadeSec()}), PropType::Float, 1, 0, 10, kReadoutFlags);
  for (int i = 0; i < 32; ++i)
    declareValue(tree, p({toxWaiting(), idx(i)}), PropType::Bool, 0, kReadoutFlags | kEngineOut);
  dropOrder(tree.findNode(p.base()));
  trimSlots(tree.findNode(p({keys::layers()})), n);
  for (int l = 0; l < n; ++l) declareLayer(tree, deck, l, 1);
  declareFxItems(tree, FxItemRef{-1, deck, 1});
  {
    KeyPath m(masterPath(deck, 1));
    KeyPath m2(m.base());
    declareHueSaturation(tree, m({keys::hue()}), m2({keys::saturation()}));
  }
  declarePreviewPalette(tree, deck);
  resetTargetRack(tree, 776 + deck);
  tree.touch(p.base());
}

void setSlotShared(StateTree& tree, int generatorSlot, bool on) {
  KeyPath p(generatorSlotPath(generatorSlot));
  declareValue(tree, p({keys::shared()}), PropType::Bool, on ? 1.f : 0.f, kReadoutFlags);
}

const Path& slotFadeSecPath(int generatorSlot) { return generatorKeyPath(generatorSlot, keys::fadeSec()); }
const Path& slotTransitionPath(int generatorSlot) { return generatorKeyPath(generatorSlot, keys::transition()); }

}  // namespace ovrak::schema
