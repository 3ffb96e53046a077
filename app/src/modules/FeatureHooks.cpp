// The features' hooks as far as the feature table needs them now.
#include "modules/FeatureHooks.h"

#include "ovrak/EntityParts.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingLogic.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/SliceGeometry.h"
#include "ovrak/led/LedEnginePart.h"
#include "ovrak/led/LedLogic.h"

namespace ovrak::features {

namespace {

void declareNode(StateTree& tree, std::string_view stateKey) { NodeEditScope scope(tree, paths::parse(stateKey)); }

}  // namespace

void declareAudio(StateTree& tree) { declareNode(tree, "audio"); }
void declareMapping(StateTree& tree) { mapping::declareSchema(tree); }
void declareRhythmBox(StateTree& tree) { declareNode(tree, "rhythmbox"); }
void declareModulators(StateTree& tree) { declareNode(tree, "modulators"); }
void declareSequencer(StateTree& tree) { declareNode(tree, "sequencer"); }
void declareMiniGames(StateTree& tree) { declareNode(tree, "minigames"); }
void declarePorrik(StateTree& tree) { declareNode(tree, "porrik"); }
void declareRouter(StateTree& tree) { declareNode(tree, "router"); }
void declareClocks(StateTree& tree) { declareNode(tree, "clocks"); }
void declareTimelines(StateTree& tree) { declareNode(tree, "timelines"); }
void declareSurfaces(StateTree& tree) { declareNode(tree, "surfaces"); }
void declareLed(StateTree& tree) { schema::declareLed(tree); }

bool mappingWindowTitle(const StateTree&, int, std::string&) { return false; }
bool timelineWindowTitle(const StateTree&, int, std::string&) { return false; }
bool surfaceWindowTitle(const StateTree&, int, std::string&) { return false; }

void modulatorSnapshotPaths(const StateTree& tree, std::vector<Path>& out) {
  static const Path slotsPath = paths::parse("modulators/slots");
  const StateNode* slots = tree.findNode(slotsPath);
  if (!slots) return;
  for (const auto& [key, child] : slots->children) {
    (void)child;
    Path p = slotsPath;
    p.push_back(Seg(key));
    out.push_back(std::move(p));
  }
}

LogicPtr makeAudioLogic() { return nullptr; }
EnginePtr makeAudioEngine() { return nullptr; }
UiPtr makeAudioUi() { return nullptr; }
LogicPtr makeMappingLogic() { return std::make_unique<mapping::MappingLogic>(); }
EnginePtr makeMappingEngine() { return std::make_unique<mapping::MappingEnginePart>(); }
UiPtr makeMappingUi() { return nullptr; }
UiPtr makeTransportUi() { return nullptr; }
EnginePtr makeRhythmBoxEngine() { return nullptr; }
UiPtr makeRhythmBoxUi() { return nullptr; }
LogicPtr makeModulatorsLogic() { return nullptr; }
EnginePtr makeModulatorsEngine() { return nullptr; }
LogicPtr makeSequencerLogic() { return nullptr; }
EnginePtr makeSequencerEngine() { return nullptr; }
UiPtr makeSequencerUi() { return nullptr; }
LogicPtr makeMiniGamesLogic() { return nullptr; }
EnginePtr makeMiniGamesEngine() { return nullptr; }
UiPtr makeMiniGamesUi() { return nullptr; }
EnginePtr makePorrikEngine() { return nullptr; }
UiPtr makePorrikUi() { return nullptr; }
EnginePtr makeRouterEngine() { return nullptr; }
UiPtr makeRouterUi() { return nullptr; }
LogicPtr makeClocksLogic() { return nullptr; }
EnginePtr makeClocksEngine() { return nullptr; }
UiPtr makeClocksUi() { return nullptr; }
LogicPtr makeTimelinesLogic() { return nullptr; }
EnginePtr makeTimelinesEngine() { return nullptr; }
UiPtr makeTimelinesUi() { return nullptr; }
LogicPtr makeSurfacesLogic() { return nullptr; }
UiPtr makeSurfacesUi() { return nullptr; }
LogicPtr makeLedLogic() { return std::make_unique<LedLogic>(); }
EnginePtr makeLedEngine() { return std::make_unique<LedEnginePart>(); }
UiPtr makeLedUi() { return nullptr; }

}  // namespace ovrak::features
