#pragma once
// The user's one selection (ui/selectionKind, ui/selectionIndex,
// ui/selectionSpan): its label, keyboard-style moves over a grid built from
// the active deck, and the per-tick repairs that keep it on something that
// exists. Pure functions over the tree; storing a result is the caller's.
#include <cstdint>
#include <optional>
#include <string>

#include "ovrak/Selection.h"

namespace ovrak {
class StateTree;
class BindResolver;
}  // namespace ovrak

namespace ovrak::deck {

enum class NavDir : std::uint8_t { left = 0, right = 1, up = 2, down = 3, in = 4, out = 5 };

// "Deck 2 · L4 Mask (preview)", "Workbench", ...
std::string selectionLabel(const Selection& s);
// One move within the active deck; the selection itself when it leads nowhere.
Selection navigateSelection(const StateTree& tree, const Selection& cur, NavDir dir, int activeDeck,
                            std::uint8_t& column);
// Keeps the column a layer selection stands in, for the way back down from the master.
void rememberColumn(const Selection& s, std::uint8_t& column);
// The slot, layer or master an effect selection belongs to.
std::optional<Selection> effectHostOf(const Selection& s);
// The target's "count", rounded and clamped to 0..8; 0 for a missing one.
int effectCount(const StateTree& tree, int target);

struct ResolvedSelection {
  int deck = -1;
  int bank = 0;
  bool exists = false;
};
ResolvedSelection resolveSelection(const StateTree& tree, int kind, int index);

// Moves a selection whose thing is gone onto the nearest thing that exists.
bool repairSelection(StateTree& tree);
// Makes the active deck follow the selection's deck (after the first one seen)
// and keeps it on a deck with layers.
bool followSelection(StateTree& tree, std::int32_t& lastDeck);
// The active deck as a bound value, rounded and clamped to 0..7; -1 without one.
int activeDeckValue(const StateTree& tree, BindResolver& binds);
// Applies queued moves in order, each from the result of the one before.
bool applyMoves(StateTree& tree, const NavDir* moves, std::size_t count, int activeDeck, std::uint8_t& column);

}  // namespace ovrak::deck
