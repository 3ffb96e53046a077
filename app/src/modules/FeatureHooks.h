#pragma once
// What the feature table takes from each feature: its tree declaration, the
// live titles of its windows, its snapshot contributor and its part
// factories. Until a feature's own parts land, its factories return nothing
// (the part lists skip them) and its declaration only makes the state node.
#include <memory>
#include <string>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

class StateTree;
class LogicPartBase;
class EnginePartBase;
class UiPartBase;

namespace features {

using LogicPtr = std::unique_ptr<LogicPartBase>;
using EnginePtr = std::unique_ptr<EnginePartBase>;
using UiPtr = std::unique_ptr<UiPartBase>;

void declareAudio(StateTree& tree);
void declareMapping(StateTree& tree);
void declareRhythmBox(StateTree& tree);
void declareModulators(StateTree& tree);
void declareSequencer(StateTree& tree);
void declareMiniGames(StateTree& tree);
void declarePorrik(StateTree& tree);
void declareRouter(StateTree& tree);
void declareClocks(StateTree& tree);
void declareTimelines(StateTree& tree);
void declareSurfaces(StateTree& tree);
void declareLed(StateTree& tree);

// Live window titles (tree, window index, title out); false keeps the static title.
bool mappingWindowTitle(const StateTree& tree, int index, std::string& out);
bool timelineWindowTitle(const StateTree& tree, int index, std::string& out);
bool surfaceWindowTitle(const StateTree& tree, int index, std::string& out);

// Adds the path of every modulator slot (modulators/slots/<n>) to a store snapshot.
void modulatorSnapshotPaths(const StateTree& tree, std::vector<Path>& out);

LogicPtr makeAudioLogic();
EnginePtr makeAudioEngine();
UiPtr makeAudioUi();
LogicPtr makeMappingLogic();
EnginePtr makeMappingEngine();
UiPtr makeMappingUi();
UiPtr makeTransportUi();
EnginePtr makeRhythmBoxEngine();
UiPtr makeRhythmBoxUi();
LogicPtr makeModulatorsLogic();
EnginePtr makeModulatorsEngine();
LogicPtr makeSequencerLogic();
EnginePtr makeSequencerEngine();
UiPtr makeSequencerUi();
LogicPtr makeMiniGamesLogic();
EnginePtr makeMiniGamesEngine();
UiPtr makeMiniGamesUi();
EnginePtr makePorrikEngine();
UiPtr makePorrikUi();
EnginePtr makeRouterEngine();
UiPtr makeRouterUi();
LogicPtr makeClocksLogic();
EnginePtr makeClocksEngine();
UiPtr makeClocksUi();
LogicPtr makeTimelinesLogic();
EnginePtr makeTimelinesEngine();
UiPtr makeTimelinesUi();
LogicPtr makeSurfacesLogic();
UiPtr makeSurfacesUi();
LogicPtr makeLedLogic();
EnginePtr makeLedEngine();
UiPtr makeLedUi();

}  // namespace features
}  // namespace ovrak
