#include "ovrak/schema/Workbench.h"

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

using namespace dk;

namespace {
OVRAK_LOCAL_SEG(log)
OVRAK_LOCAL_SEG(input)
}  // namespace

void declareUiFocus(StateTree& tree, const std::vector<FocusWindow>& windows) {
  KeyPath p({keys::ui(), keys::focus()});
  // The note keeps its text: entries are appended only for new triggers.
  PropRef note = PropRef::at(tree, p({keys::note()}), PropType::Text);
  applyFlags(*note, kReadoutFlags);
  std::string text = note->sval;
  if (text.empty()) text.assign(kFocusNoteHeader);
  declareTrigger(tree, p({keys::activeDeck()}), kTransient | kNoBind);
  for (const FocusWindow& w : windows) {
    if (w.id.empty() || w.id == "activeDeck" || w.id == "note") continue;
    const PathView at = p({Seg(keys::intern(w.id))});
    const bool existed = tree.findProp(at) != nullptr;
    declareTrigger(tree, at, kTransient | kNoBind);
    if (!existed) text += "; " + w.id + " = " + w.title;
  }
  // Adding triggers to the node may have moved the note: look it up again.
  if (Property* n = tree.findProp(p({keys::note()}))) n->sval = std::move(text);
}

void declareWorkbench(StateTree& tree) {
  KeyPath p({keys::workbench()});
  declareText(tree, p({keys::plugin()}), "", kTransient | kNoBind);
  declareText(tree, p({pluginId()}), "", kReadoutFlags);
  declareValue(tree, p({keys::generation()}), PropType::Int, 0, 0, kCounterMax, kReadoutFlags);
  declareText(tree, p({keys::paramsFor()}), "", kReadoutFlags);
  tree.ensureNode(p({keys::params()}));
  declareText(tree, p({input()}), "none", kNoBind);
  declareValue(tree, p({keys::width()}), PropType::Int, 0, 0, 16384, kNoBind);
  declareValue(tree, p({keys::height()}), PropType::Int, 0, 0, 16384, kNoBind);
  declareValue(tree, p({keys::compile(), keys::ok()}), PropType::Bool, 0, kReadoutFlags);
  declareText(tree, p({keys::compile(), log()}), "", kReadoutFlags);
  declareValue(tree, p({keys::compile(), keys::serial()}), PropType::Int, 0, 0, kCounterMax, kReadoutFlags);
  declareText(tree, p({keys::error()}), "", kReadoutFlags);
  declareValue(tree, p({keys::probe()}), PropType::Bool, 0, kTransient | kNoBind);
}

std::vector<std::pair<Path, int>> projectPersistRules() {
  const Seg ui = keys::ui(), tempo = keys::tempo();
  return {{{keys::project()}, 1},      {{keys::settings()}, 1},          {{keys::outputs()}, 1},
          {{ui}, 1},                   {workspacePath(), 0},             {{ui, selectionKind()}, 0},
          {{ui, selectionIndex()}, 0}, {{ui, selectionSpan()}, 0},       {{keys::compositor()}, 0},
          {{tempo}, 0},                {{tempo, keys::source()}, 1},     {{tempo, midiPort()}, 1},
          {{keys::shows()}, 1},        {{keys::workbench()}, 1}};
}

std::vector<Path> unsavedPaths() {
  return {swapOpsPath(), {keys::project(), keys::override()}, {keys::history()}};
}

std::vector<KeyId> publishWholeKeys() { return {keys::history().key}; }

}  // namespace ovrak::schema
