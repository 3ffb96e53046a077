#include "ovrak/schema/UiLayout.h"

#include "DeclKeys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

using namespace dk;

namespace {
OVRAK_LOCAL_SEG(effectStacksCollapsed)
OVRAK_LOCAL_SEG(monitors)
OVRAK_LOCAL_SEG(split)
OVRAK_LOCAL_SEG(source2)
OVRAK_LOCAL_SEG(search)
OVRAK_LOCAL_SEG(type)
OVRAK_LOCAL_SEG(category)
OVRAK_LOCAL_SEG(favoritesOnly)
OVRAK_LOCAL_SEG(categories)
OVRAK_LOCAL_SEG(match)
OVRAK_LOCAL_SEG(sortCol)
OVRAK_LOCAL_SEG(sortAsc)
OVRAK_LOCAL_SEG(selected)
OVRAK_LOCAL_SEG(fontSize)
OVRAK_LOCAL_SEG(wrap)
OVRAK_LOCAL_SEG(whitespace)
OVRAK_LOCAL_SEG(autoComplete)
OVRAK_LOCAL_SEG(lastFile)
OVRAK_LOCAL_SEG(recent)
OVRAK_LOCAL_SEG(paneSplit)
OVRAK_LOCAL_SEG(paneSide)
OVRAK_LOCAL_SEG(paneVisible)
OVRAK_LOCAL_SEG(flowFocus)
OVRAK_LOCAL_SEG(firstRunDone)
OVRAK_LOCAL_SEG(rundown)
OVRAK_LOCAL_SEG(visible)
OVRAK_LOCAL_SEG(workspace)
OVRAK_LOCAL_SEG(previews)
OVRAK_LOCAL_SEG(deckWindows)
OVRAK_LOCAL_SEG(tray)
OVRAK_LOCAL_SEG(open)
OVRAK_LOCAL_SEG(prev)
OVRAK_LOCAL_SEG(index)
OVRAK_LOCAL_SEG(create)
OVRAK_LOCAL_SEG(selection)

Seg templateKey() {
  static const Seg s(keys::intern("template"));
  return s;
}

constexpr DeclFlags kTNb = kTransient | kNoBind;
}  // namespace

void declareUiLayout(StateTree& tree) {
  static const OptionNames splitList = sharedOptionList({"Single", "Horizontal", "Vertical"});
  static constexpr std::string_view kDefaultSource = "output:0";
  KeyPath p({keys::ui()});
  declareValue(tree, p({selectionKind()}), PropType::Int, 0, 0, 5, kNoBind);
  declareValue(tree, p({selectionIndex()}), PropType::Int, 0, kNoBind);
  declareValue(tree, p({selectionSpan()}), PropType::Int, 1, 1, 8, kNoBind);
  declareText(tree, p({effectStacksCollapsed()}), "", kNoBind);
  for (int m = 0; m < 4; ++m) {
    declareOption(tree, p({monitors(), idx(m), split()}), 0, splitList, kNoBind);
    declareText(tree, p({monitors(), idx(m), keys::source()}), kDefaultSource, kNoBind);
    declareText(tree, p({monitors(), idx(m), source2()}), kDefaultSource, kNoBind);
  }

  const Seg lib = keys::library();
  declareText(tree, p({lib, search()}), "", kNoBind);
  declareValue(tree, p({lib, type()}), PropType::Int, 0, 0, 1);
  declareValue(tree, p({lib, category()}), PropType::Int, 0, 0, 23);
  declareValue(tree, p({lib, favoritesOnly()}), PropType::Bool, 0, kNoBind);
  for (int i = 0; i < 16; ++i) {
    declareText(tree, p({lib, categories(), idx(i), keys::name()}), "", kNoBind);
    declareText(tree, p({lib, categories(), idx(i), match()}), "", kNoBind);
  }
  declareValue(tree, p({lib, sortCol()}), PropType::Int, 1, 0, 7, kNoBind);
  declareValue(tree, p({lib, sortAsc()}), PropType::Bool, 1, kNoBind);
  declareText(tree, p({lib, selected()}), "", kNoBind);

  const Seg ed = keys::shaderEditor();
  declareValue(tree, p({ed, fontSize()}), PropType::Float, 0, 0, 48, kNoBind);
  declareValue(tree, p({ed, wrap()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({ed, whitespace()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({ed, autoComplete()}), PropType::Bool, 1, kNoBind);
  declareText(tree, p({ed, lastFile()}), "", kNoBind);
  declareText(tree, p({ed, recent()}), "", kNoBind);
  declareValue(tree, p({ed, paneSplit()}), PropType::Float, 0.6f, 0.2f, 0.85f, kNoBind);
  declareValue(tree, p({ed, paneSide()}), PropType::Int, 0, 0, 1, kNoBind);
  declareValue(tree, p({ed, paneVisible()}), PropType::Bool, 1, kNoBind);
  declareValue(tree, p({ed, keys::live()}), PropType::Bool, 1, kNoBind);

  declareValue(tree, p({flowFocus()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({firstRunDone()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({keys::experimentalAck(), rundown()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({keys::experimentalAck(), keys::led()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({visible()}), PropType::Bool, 1, kTransient);
  declareText(tree, p({workspace()}), "Play", kNoBind);
  const Seg w = keys::watched();
  declareValue(tree, p({w, keys::outputs()}), PropType::Int, 0, 0, 255, kReadoutFlags);
  declareValue(tree, p({w, keys::decks()}), PropType::Int, 0, 0, 255, kReadoutFlags);
  declareValue(tree, p({w, previews()}), PropType::Int, 0, 0, 255, kReadoutFlags);
  declareValue(tree, p({w, deckWindows()}), PropType::Int, 0, 0, 255, kReadoutFlags);
  declareValue(tree, p({w, selection()}),
               PropType::Bool, 0, kTNb);
  declareValue(tree, p({w, keys::activeDeck()}), PropType::Bool, 0, kReadoutFlags);
  declareValue(tree, p({w, keys::workbench()}), PropType::Bool, 0, kReadoutFlags);
  declareValue(tree, p({tray(), open()}), PropType::Int, -1, -1, 3, kTNb);

  const Seg ws = keys::workspaces();
  declareTrigger(tree, p({ws, prev()}), kTNb);
  declareTrigger(tree, p({ws, keys::next()}), kTNb);
  for (int i = 0; i < 16; ++i) declareTrigger(tree, p({ws, keys::pads(), idx(i), keys::select()}), kTNb);
  declareValue(tree, p({ws, index()}), PropType::Int, -1, -1, 255, kReadoutFlags);
  const Seg ft = keys::fromTemplate();
  declareText(tree, p({ws, ft, templateKey()}), "", kTNb);
  declareText(tree, p({ws, ft, keys::name()}), "", kTNb);
  declareTrigger(tree, p({ws, ft, create()}), kTNb);
  declareText(tree, p({ws, ft, keys::result()}), "", kTNb);
  // Non-zero withholds the interface's acknowledgements of engine frames (a debugging aid).
  static const Path holdAcks = paths::parse("debug/ui/holdAcks");
  declareValue(tree, holdAcks, PropType::Bool, 0, kTNb);
}

}  // namespace ovrak::schema
