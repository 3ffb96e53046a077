#pragma once
// The interface's state under "ui": selection, monitor windows, library
// browser, shader editor, first-run flags, workspace, watch masks, tray and
// the workspace commands. Tree owner's thread.
namespace ovrak {
class StateTree;

namespace schema {
void declareUiLayout(StateTree& tree);
}  // namespace schema
}  // namespace ovrak
