#pragma once
// Declarations of the compositor: decks, their layer slots and preview sides,
// FX items, palettes, autopilot settings, effect racks and effect slots, the
// active-deck controls, and their reverse (stripping and removal). A
// declaration resets everything it lists to its default; values it writes and
// children it removes stamp nothing (creating nodes and properties does).
// Indices: layer slot L = side*128 + d*16 + l, generator slot G = 2L + part,
// effect target t = 3L + {0 content, 1 mask, 2 layer} or 768 + side*8 + d.
// Run on the thread that owns the tree being declared.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
struct StateNode;

namespace schema {

// ---- Effect racks and effect slots ----
// A rack: count 0, enabled 1 on a whole-layer rack, every slot removed.
void resetEffectRack(StateTree& tree, PathView rack);
// The rack of effect target t; 784 or more: compositor/effects/<t>.
void resetTargetRack(StateTree& tree, int target);
// One effect slot; the children of its params stay.
void declareSlot(StateTree& tree, PathView effectSlot);
// Slot id % 8 of target id / 8.
void declareEffectSlot(StateTree& tree, int effectSlotId);
void declareBypassMix(StateTree& tree, PathView bypass, PathView mix);

// ---- Palettes ----
void declarePaletteMode(StateTree& tree, PathView mode, PathView amount);
void declareSlotPalette(StateTree& tree, int layerSlot);
void declareMasterPalette(StateTree& tree, int deck);
void declarePreviewPalette(StateTree& tree, int deck);

// ---- Card pacing and autopilot ----
// `follow` adds followDeck (pacing) and followPick (extended group).
void declareActivePacing(StateTree& tree, bool follow);
void declareDeckPacing(StateTree& tree, int deck, bool follow);
void declareRowPacing(StateTree& tree, int layerSlot, bool follow);
void declareDeckPilotSettings(StateTree& tree, int deck, bool follow);
void declareRowPilotSettings(StateTree& tree, int layerSlot, bool follow);
// Settings with both follow options, then the status readouts.
void declareDeckAutopilot(StateTree& tree, int deck);
// Paths of a key under an autopilot node: the usual keys come from tables
// built once; any other key (or index) is parked in the calling thread's
// scratch slot, valid until that thread parks another path.
const Path& activePilotKeyPath(std::string_view key);
const Path& deckPilotKeyPath(int deck, std::string_view key);
const Path& rowPilotKeyPath(int layerSlot, std::string_view key);

// ---- Layer slots, preview side, FX items ----
// Owner of four FX items: a layer slot (slot >= 0), or with slot -1 the
// master of deck `deck` on side `bank`.
struct FxItemRef {
  std::int32_t slot = -1;
  std::int32_t deck = 0;
  std::int32_t bank = 0;
};
void declareFxItems(StateTree& tree, FxItemRef owner);
void declareBlendMode(StateTree& tree, PathView path);
void declareHueSaturation(StateTree& tree, PathView hue, PathView saturation);
// d 0..7, l 0..15, side 0 main or 1 preview (callers pass valid values).
void declareLayer(StateTree& tree, int deck, int layer, int side);
// The preview side of a deck with n slots (clamped to 1..16); touches it.
void declarePick(StateTree& tree, int deck, int n);
void setSlotShared(StateTree& tree, int generatorSlot, bool on);
const Path& slotFadeSecPath(int generatorSlot);
const Path& slotTransitionPath(int generatorSlot);

// ---- Active-deck controls, decks, compositor ----
void declareActiveDeckControls(StateTree& tree);
// Deck d (0..7) with n main-side slots (clamped to 1..16).
void declareDeck(StateTree& tree, int deck, int n);
void declareCompositor(StateTree& tree);

// ---- Stripping and removal ----
void stripDeck(StateTree& tree, int deck);
void removeLayer(StateTree& tree, int deck, int layer, int side);
void removePreviewSide(StateTree& tree, int deck);
void pruneToTriggers(StateNode& node);
// Stripping's removal of a cards node's children: all but "commands",
// "pads", "grid", and the `rowsKey` child while it still has children.
void dropCardChildren(std::vector<std::pair<KeyId, StateNode>>& children, KeyId rowsKey);

// The number a key starts with: its leading decimal digits (0 without any).
long long leadingNumber(std::string_view text);

}  // namespace schema
}  // namespace ovrak
