#pragma once
// Window focus commands, the shader editor's workbench slot, and the lists of
// paths that the stores treat specially (persistence rules, never-saved paths,
// nodes the per-tick publication copies whole). Declarations run on the
// thread that owns the tree; the lists are built afresh on every call.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace schema {

inline constexpr std::string_view kFocusNoteHeader =
    "fire ui/focus/<id> to bring that window forward, even while typing (a deck's also makes it the "
    "active deck): activeDeck = the active deck's window";

struct FocusWindow {
  std::string id;
  std::string title;
};

// One trigger per window under ui/focus; the note gains an entry for each
// trigger that did not exist yet ("note", "activeDeck" and empty ids skipped).
void declareUiFocus(StateTree& tree, const std::vector<FocusWindow>& windows);
void declareWorkbench(StateTree& tree);

// (path, flag): 1 saved with the machine, 0 saved with the show.
std::vector<std::pair<Path, int>> projectPersistRules();
std::vector<Path> unsavedPaths();
std::vector<KeyId> publishWholeKeys();

}  // namespace schema
}  // namespace ovrak
