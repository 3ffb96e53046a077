#pragma once
// The worded labels of undo entries ("set opacity · Deck 1 · Layer 2",
// "move Layer 3 to 1 in Deck 2"), built from the tree as it is before the
// edit. Labels name targets the way the user interface does and never show
// the new value.
#include <cstdint>
#include <string>
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
struct UiEdit;
struct EditScope;

std::string editLabel(const StateTree& tree, const UiEdit& edit, const EditScope& scope);

// "rearmSec" -> "rearm sec": a blank before each upper-case letter that follows a lower-case one.
std::string keyWords(KeyId key);
std::string timerName(const StateTree& tree, int index);
std::string timelineName(const StateTree& tree, int side, int index);
std::string effectStackName(const StateTree& tree, int stack);
std::string effectSlotName(const StateTree& tree, int effectSlot);
std::string effectPluginName(const StateTree& tree, int effectSlot);
std::string effectCountWords(int count);
// "ffgl-plugin-edge-glow.dll" -> "Edge Glow".
std::string pluginDisplayName(std::string_view id);
std::string generatorSlotName(const StateTree& tree, int generatorSlot);
std::string ownerSuffix(const StateTree& tree, PathView path);
std::string ledItemSuffix(PathView path);
// "modulators/2/out" -> "Mod 3", "rhythmbox/ch/0/gate" -> "R01", else the text.
std::string editSourceName(std::string_view source);
std::string cueCommandLabel(const StateTree& tree, const UiEdit& edit, std::string_view name);
std::string timelineCommandLabel(const StateTree& tree, const UiEdit& edit);

}  // namespace ovrak
