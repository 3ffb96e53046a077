#pragma once
// Shared preview slots: a preview content or mask that plays exactly what the
// same layer plays on air is flagged "shared", so the Take carries the running
// generator over instead of replacing it. The previewed card's "shared" key
// counts the deck's flags.
#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
struct UiEdit;
struct EditVerdict;

namespace cards {

// Recomputes every flag of the deck's preview and the previewed card's count;
// the count, 0 when the deck has no preview.
int refreshSharedFlags(StateTree& tree, int deck);
// Generator slot 256..511 whose "shared" flag is set.
bool isSlotShared(const StateTree& tree, int generatorSlot);
// Clears one flag and re-counts; false when it was not set.
bool unshareSlot(StateTree& tree, int generatorSlot);
// How many of the deck's 32 preview slots are flagged.
int sharedFlagCount(const StateTree& tree, int deck);
// Writes the count into the card at pos when it has the key and it differs.
void setSharedCount(StateTree& tree, int deck, int pos, int count);
// Whether the two generator slots both hold filled contents that are equal.
bool slotsPlayAlike(const StateTree& tree, int generatorSlotA, int generatorSlotB);

// A path at or below a generator slot's content or mask (not its effects).
bool isGeneratorSlotEditPath(PathView path);
// The user may not write a "shared" flag; any other edit of a shared preview
// slot, or of its on-air counterpart, ends the sharing at once.
EditVerdict sharedSlotEditFilter(StateTree& tree, const UiEdit& edit);

}  // namespace cards
}  // namespace ovrak
