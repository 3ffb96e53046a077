#pragma once
// Copy and paste of one generator slot (a layer's content or mask) through
// the shared clipboard, the "clipboard" readouts that mirror whatever the
// clipboard holds, and the deck solo. Application thread only.
#include <string>
#include <string_view>

#include "ovrak/services/FxClipboard.h"

namespace ovrak {
class StateTree;
struct Clipboard;
}  // namespace ovrak

namespace ovrak {

// The short display name of a generator identity ("Ovrak Blur").
std::string generatorLabel(std::string_view identity);

namespace deck {

Outcome slotCopy(StateTree& tree, int generatorSlot, Clipboard& clipboard);
Outcome slotPaste(StateTree& tree, int generatorSlot, const Clipboard& clipboard);

void declareClipboardReadouts(StateTree& tree);
void mirrorClipboard(StateTree& tree, const Clipboard& clipboard);

void declareSoloReadouts(StateTree& tree);
// Sets (deck 0..7) or clears (deck below 0) the solo; false when refused or
// when a clear found nothing active.
bool deckSolo(StateTree& tree, int deck, int layer, std::string_view plugin, int width, int height);
// Clears a solo whose layer has gone; true when it did.
bool checkSoloTarget(StateTree& tree);

}  // namespace deck
}  // namespace ovrak
