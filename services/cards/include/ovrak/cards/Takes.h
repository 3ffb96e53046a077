#pragma once
// A deck's Take in the tree: arming it for the engine with the card's
// transition, previewing a card into bank 1, completing the Take by swapping
// the banks once the engine's fade has ended, and discarding a preview.
// Application thread.
#include <functional>
#include <string>
#include <utility>

#include "ovrak/cards/CardRecord.h"

namespace ovrak {
class History;
class StateTree;

namespace cards {

// "Deck " and the deck's number counted from 1.
std::string deckLabel(int deck);
// A card name between the typographic quotes.
std::string quotedName(const std::string& name);

// The transition index (0 Cut, 1 Crossfade) and seconds of a Take to `card`
// on a deck whose own choice is `deckTransition` and `deckFadeSec`.
std::pair<int, float> transitionOf(const CardRecord& card, int deckTransition, float deckFadeSec);

// Writes the previewed card's transition for the engine, advances
// "armSerial" and raises "taking"; nothing when the deck's fade node is missing.
void armDeckTake(StateTree& tree, int deck, int deckTransition, float deckFadeSec);
// Lowers the deck's "taking" when a Take is armed.
void clearTaking(StateTree& tree, int deck);

// The list position of the previewed card, -1 when none or not in the list.
int previewIndex(const StateTree& tree, int deck);

// Loads the card at `pos` into bank 1. Empty on success, else the reason.
std::string previewCard(StateTree& tree, int deck, int pos);

// Completes the deck's Take: the outgoing card keeps its on-air look, the
// banks swap (onSwapped runs right after), the history follows the moved
// content, the swap is logged and the previewed card is named on air. False
// when nothing was swapped.
bool completeTake(StateTree& tree, int deck, History* history, const std::function<void()>& onSwapped,
                  int* bankOp = nullptr);

// Ends the preview without a Take; the previewed card keeps the preview's
// look. True when the deck had a preview side.
bool discardPreview(StateTree& tree, int deck, History* history);

}  // namespace cards
}  // namespace ovrak
