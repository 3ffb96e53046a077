#pragma once
// While a Grid deck has a preview side, the user's edits of the preview's
// dressing (everything of a preview layer but its content, and below the
// preview master) and effect commands aimed at a preview whole-layer or
// master rack go to the same place on air: the preview carries cells only.
// A slot's "column" is the cards' own. Application thread.
#include <optional>

#include "ovrak/Keys.h"
#include "ovrak/UiEdit.h"

namespace ovrak {
class StateTree;

namespace cards {

bool isSlotColumnPath(PathView path);
bool isGridPreviewDressingPath(PathView path);
bool isEffectsCommandPath(PathView path);

// The path without its "preview" key, when it is a Grid deck's preview dressing and the deck has a preview side.
std::optional<Path> onAirDressingPath(const StateTree& tree, PathView path);
std::optional<UiEdit> redirectPreviewDressing(const StateTree& tree, const UiEdit& edit);
// A preview whole-layer or master rack of a Grid deck with a preview side: the same rack on air.
float onAirEffectTarget(const StateTree& tree, float target);
std::optional<UiEdit> redirectEffectStack(const StateTree& tree, const UiEdit& edit);

}  // namespace cards
}  // namespace ovrak
