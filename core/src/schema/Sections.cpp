#include "ovrak/schema/Sections.h"

#include <string>

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

using namespace dk;

namespace {
}  // namespace

void declareHistoryReadouts(StateTree& tree) {
  KeyPath p({keys::history()});
  declareValue(tree, p({canUndo()}), PropType::Bool, 0, kReadoutFlags);
  declareValue(tree, p({canRedo()}), PropType::Bool, 0, kReadoutFlags);
  declareText(tree, p({undoLabel()}), "", kReadoutFlags);
  declareText(tree, p({redoLabel()}), "", kReadoutFlags);
  declareValue(tree, p({depth()}), PropType::Int, 0, 0, 200, kReadoutFlags);
}

void declareMacroPad(StateTree& tree) {
  KeyPath p({keys::macros()});
  declareText(tree, p({keys::note()}), kMacroPadNote, kReadoutFlags);
  for (int i = 0; i < 8; ++i)
    declareValue(tree, p({keys::sel(), idx(i), keys::value()}), PropType::Float, 0, 0, 1,
                 kTransient | kNoBind | kEngineOut);
}

void declareActiveShow(StateTree& tree) { declareText(tree, activeShowPath(), "", kNoBind); }

void declareSwapOps(StateTree& tree) {
  KeyPath p(swapOpsPath());
  declareValue(tree, p({head()}), PropType::Int, 0, 0, kCounterMax, kReadoutFlags);
  for (int i = 0; i < 8; ++i) {
    const Seg n = idx(i);
    declareValue(tree, p({n, keys::serial()}), PropType::Int, 0, 0, kCounterMax, kReadoutFlags);
    declareValue(tree, p({n, keys::kind()}), PropType::Int, 0, 0, 5, kReadoutFlags);
    declareValue(tree, p({n, layerA()}), PropType::Int, 0, 0, 6271, kReadoutFlags);
    declareValue(tree, p({n, layerB()}), PropType::Int, 0, 0, 6271, kReadoutFlags);
    declareValue(tree, p({n, keys::deck()}), PropType::Int, 0, 0, 783, kReadoutFlags);
  }
}

void declareOutputs(StateTree& tree) {
  static const OptionNames routingList = sharedOptionList({"Deck", "Mapping"});
  static const OptionNames resModeList = sharedOptionList({"Follow deck", "Custom"});
  static const OptionNames kindList = sharedOptionList({"Off", "Window", "Syphon", "Spout", "NDI"});
  static const OptionNames tapList = sharedOptionList({"composition"});
  static const OptionNames modeList = sharedOptionList({"Windowed", "Borderless", "Fullscreen"});
  static const OptionNames scalingList = sharedOptionList({"Fit", "Fill", "Stretch", "1:1"});
  static const OptionNames filterList = sharedOptionList({"Linear", "Nearest"});
  static const OptionNames pacingList = sharedOptionList({"Auto", "Free-run", "Genlock"});

  static const Path outputsNode{keys::outputs()};
  tree.ensureNode(outputsNode);
  for (int o = 0; o < 8; ++o) {
    auto at = [o](Seg key) -> const Path& { return outputKeyPath(o, key); };
    declareValue(tree, at(keys::live()), PropType::Bool, o == 0 ? 1.f : 0.f, kNoBind);
    declareText(tree, at(keys::name()), "Output " + std::to_string(o + 1), kNoBind);
    declareOption(tree, at(routing()), 1, routingList);
    declareValue(tree, at(keys::deck()), PropType::Int, 0, 0, 7);
    declareOption(tree, at(resMode()), 0, resModeList, kNoBind);
    declareValue(tree, at(keys::width()), PropType::Int, 1920, 16, 16384, kNoBind);
    declareValue(tree, at(keys::height()), PropType::Int, 1080, 16, 16384, kNoBind);
    declareOption(tree, at(keys::kind()), 0, kindList, kNoBind);
    declareOption(tree, at(tap()), 0, tapList, kNoBind);
    declareValue(tree, at(display()), PropType::Int, 0, 0, 15, kNoBind);
    declareOption(tree, at(keys::mode()), 1, modeList, kNoBind);
    declareValue(tree, at(vsync()), PropType::Bool, 1, kNoBind);
    declareOption(tree, at(scaling()), 0, scalingList, kNoBind);
    declareOption(tree, at(filter()), 0, filterList, kNoBind);
    declareOption(tree, at(pacing()), 0, pacingList, kNoBind);
    declareText(tree, at(serverName()), "Ovrak", kNoBind);
  }
}

}  // namespace ovrak::schema
