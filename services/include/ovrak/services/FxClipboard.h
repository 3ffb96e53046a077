#pragma once
// Copy, paste and clear of the built-in FX racks (four items each) of layer
// slots and deck masters, through the shared clipboard. Application thread.
#include <string>

#include "ovrak/StateTree.h"

namespace ovrak {
struct Clipboard;
}

namespace ovrak::deck {

struct FxRackRef {
  int slot = -1;  // layer slot 0..255, or -1 for a deck master
  int deck = 0;
  int bank = 0;
  bool valid() const { return (slot >= 0 && slot <= 255) || (slot < 0 && deck >= 0 && deck <= 7 && bank >= 0 && bank <= 1); }
};

struct Outcome {
  bool ok = false;
  std::string text;
  // "Deck: " and the text, on the output when ok, else on the error stream.
  void print() const;
};

FxRackRef fxRackRef(int deck, int bank, int layer);
Path fxRackPath(const FxRackRef& rack);
std::string fxRackName(const FxRackRef& rack);
int fxSlotKind(const StateTree& tree, const FxRackRef& rack, int item);

Outcome fxCopy(StateTree& tree, const FxRackRef& rack, int slot, Clipboard& clipboard);
Outcome fxPaste(StateTree& tree, const FxRackRef& rack, int slot, const Clipboard& clipboard);
Outcome fxClear(StateTree& tree, const FxRackRef& rack, int slot);

}  // namespace ovrak::deck
