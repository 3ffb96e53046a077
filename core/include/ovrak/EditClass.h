#pragma once
// Which user edits can be undone, and what of the tree the history must
// capture for each. Reads the tree and the edit; changes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
struct UiEdit;

struct EditScope {
  enum Kind : std::int32_t { none = 0, value = 1, subtree = 2, layerRemoval = 3, reorder = 4, subtrees = 5 };

  std::int32_t kind = none;
  Path root;                // subtree and layerRemoval
  std::vector<Path> roots;  // subtrees
  bool settleAfterLogic = false;
  Path guard;  // a text property naming the document the edit belongs to
};

EditScope classifyEdit(const StateTree& tree, const UiEdit& edit);

// An argument's value: the edit's last non-text argument at `path`, else the
// tree's number there, else 0. The int form rounds halves away from zero.
float editArgFloat(const StateTree& tree, const UiEdit& edit, PathView path);
std::int32_t editArgInt(const StateTree& tree, const UiEdit& edit, PathView path);
// The edit's last text argument at `path` when not empty, else the tree's text.
std::string editArgText(const StateTree& tree, const UiEdit& edit, PathView path);

// effects/commands/<name> for the effect command and argument names; empty otherwise.
const Path& effectCommandPath(std::string_view name);
const Path& cueCommandPath(std::string_view name);
// The command name of cues/commands/<x>, led/commands/<x>; empty when not one of theirs.
std::string_view cueCommandOf(PathView path);
std::string_view tripwireCommandOf(PathView path);
std::string_view ledCommandOf(PathView path);

// clocks/timers/<i>/<k>: i (and k in `key`), else -1.
std::int32_t timerOfPath(PathView path, KeyId* key = nullptr);
// surfaces/<i>/...: i 0..7, else -1.
std::int32_t surfaceOfPath(PathView path);
// surfaces/<i>/elements/<j>/<k>.
bool surfaceElementOfPath(PathView path, std::int32_t& surface, std::int32_t& element);
bool isLedPath(PathView path);
// A layer's content/<k> or mask/<k> (k not "effects"): the generator slot id, else -1.
std::int32_t generatorSlotOfProp(PathView path);

}  // namespace ovrak
