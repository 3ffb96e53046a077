#pragma once
// The addresses under which a control can be bound or mapped: its own path,
// then the same thing reached by deck position, through the active deck, or
// through the macro pad; one of them may be the control's position twin.
#include <cstddef>
#include <vector>

#include "ovrak/ui/ControlCtx.h"

namespace ovrak::ui {

// What follows the layer part of a path.
struct LayerTail {
  int kind = 0;  // 0 none, 1 layer value, 2 part opacity, 3 FX item key, 4 effect switch, 5 layer effects switch
  KeyId key = 0;
  int part = 0;     // kind 2: 0 content, 1 mask
  int index = -1;   // kind 3: FX item 0..3; kind 4: effect slot 0..7
  int target = 2;   // kind 4: 0 content, 1 mask, 2 whole layer
};

LayerTail parseLayerTail(const Path& path, std::size_t from);
// The slot form (kinds 1..5); kinds 4 and 5 build into `scratch`.
const Path* slotTailPath(int slot, const LayerTail& tail, Path& scratch);
// The deck position form (kinds 1..3).
const Path* deckPosTailPath(int deck, int pos, const LayerTail& tail);
// The active position form (kinds 1..5).
const Path* activePosTailPath(int pos, const LayerTail& tail);

// The active deck 0..7 (bound value when the resolver has one), -1 without compositor/activeDeck.
int activeDeckIndex(const StateTree& tree, const BindResolver* resolver);
bool isActiveMirrorPath(const Path& path);

// Key tests of the address rules.
bool isAutopilotSetting(KeyId key);  // enabled, mode, timing, dwell, jitter, followDeck, nextGate
bool isAutopilotAction(KeyId key);   // next, skip, hold
bool isMasterColourKey(KeyId key);   // hue, saturation, paletteMode, paletteAmount
int deckIndexOfKey(KeyId key);       // 0..7 when the key is that index key, else -1
// Menu label of a deck key mirrored under the active deck, else null.
const char* activeKeyLabel(KeyId key);

std::vector<ControlAddress> controlAddressesFor(const StateTree& tree, const BindResolver* resolver,
                                                const Path& path, bool withLabels);

}  // namespace ovrak::ui
