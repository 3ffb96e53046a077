#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak::schema {

using namespace dk;

namespace {
// <layer slot>/effects exactly: the whole-layer rack.
bool isWholeLayerRack(PathView rack) {
  int slot = 0;
  std::size_t next = 0;
  return parseSlotPath(rack, slot, next) && next + 1 == rack.size() && rack[next] == keys::effects();
}
}  // namespace

void declareBypassMix(StateTree& tree, PathView bypass, PathView mix) {
  declareValue(tree, bypass, PropType::Bool, 0);
  declareValue(tree, mix, PropType::Float, 1, 0, 1);
}

void resetEffectRack(StateTree& tree, PathView rack) {
  KeyPath p(rack);
  tree.ensureNode(p.base());
  declareValue(tree, p({keys::count()}), PropType::Int, 0, 0, 8, kNoBind);
  if (isWholeLayerRack(rack)) declareValue(tree, p({keys::enabled()}), PropType::Bool, 1);
  tree.ensureNode(p({keys::slots()})).children.clear();
}

void resetTargetRack(StateTree& tree, int target) {
  // An out-of-table path parks in the scratch slot; the rack copies it first.
  resetEffectRack(tree, targetEffectsPath(target));
}

void declareSlot(StateTree& tree, PathView effectSlot) {
  KeyPath p(effectSlot);
  declareText(tree, p({keys::plugin()}), "", kNoBind);
  declareText(tree, p({pluginId()}), "", kNoBind);
  declareValue(tree, p({keys::generation()}), PropType::Int, 0, kReadoutFlags);
  declareText(tree, p({keys::paramsFor()}), "", kNoBind);
  declareValue(tree, p({keys::bypass()}), PropType::Bool, 0);
  declareValue(tree, p({keys::mix()}), PropType::Float, 1, 0, 1);
  declareText(tree, p({openPreset()}), "", kNoBind);
  declareOption(tree, p({route(), keys::state()}), 1, contentStateOptions(), kReadoutFlags | kEngineOut);
  tree.ensureNode(p({keys::params()}));
}

void declareEffectSlot(StateTree& tree, int effectSlotId) {
  declareSlot(tree, effectSlotPath(effectSlotId / 8, effectSlotId % 8));
}

// ---- Palettes ----

void declarePaletteMode(StateTree& tree, PathView mode, PathView amount) {
  declareOption(tree, mode, 0, paletteModeOptions());
  declareValue(tree, amount, PropType::Float, 1, 0, 1);
}

namespace {
void declarePaletteGroup(StateTree& tree, PathView place) {
  KeyPath p(place);
  declareText(tree, p({palette()}), "", kNoBind);
  declareOption(tree, p({keys::paletteMode()}), 0, paletteModeOptions());
  declareValue(tree, p({keys::paletteAmount()}), PropType::Float, 1, 0, 1);
  declareValue(tree, p({paletteKeep()}), PropType::Bool, 0);
  declareValue(tree, p({paletteSorted()}), PropType::Bool, 1);
  declareValue(tree, p({paletteStepped()}), PropType::Bool, 0);
  declareValue(tree, p({paletteOffset()}), PropType::Float, 0, 0, 1);
  declareValue(tree, p({paletteSpread()}), PropType::Float, 1, 0, 8);
  declareValue(tree, p({paletteReverse()}), PropType::Bool, 0);
  declareValue(tree, p({paletteBlendWrap()}), PropType::Bool, 0);
}
}  // namespace

void declareSlotPalette(StateTree& tree, int layerSlot) { declarePaletteGroup(tree, slotPath(layerSlot)); }
void declareMasterPalette(StateTree& tree, int deck) { declarePaletteGroup(tree, deckMasterPath(deck)); }
void declarePreviewPalette(StateTree& tree, int deck) { declarePaletteGroup(tree, masterPath(deck, 1)); }

}  // namespace ovrak::schema
