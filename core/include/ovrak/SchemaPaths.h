#pragma once
// Paths of the numbered families (decks, layer slots, generator slots, effect
// racks, outputs, rhythm channels, card rows, mappings) read every frame or
// tick. Indexes inside a table's bound answer a reference into a table built
// once per process (valid for its life); others are built on the fly and
// parked in the calling thread's scratch slot, valid until that thread parks
// another path: use or copy such a reference before calling another accessor.
#include <array>
#include <cstddef>
#include <string_view>

#include "ovrak/Keys.h"
#include "ovrak/schema/KeyPathTables.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak {
struct StateNode;

namespace paths {
// Parks the path in a thread-local slot; valid until the next call on this thread.
const Path& scratch(Path path);
Path withSeg(PathView path, Seg seg);
bool isUnderCompositor(PathView path);

const Path& tempo();            // tempo
const Path& tempoCommands();    // tempo/commands
const Path& tempoCurrentBpm();  // tempo/currentBpm
const Path& surfacesCommands(); // surfaces/commands
const Path& uiWorkspacePads();  // ui/workspaces/pads
// ui/workspaces/pads/<n>/select; pads 0..15 cached.
const Path& uiPadSelect(int pad);
const Path& uiFocus();          // ui/focus
Path uiFocusOf(std::string_view id);  // ui/focus/<id>
const Path& showDebugMenu();    // settings/showDebugMenu

// settings/api/<key> for server 0 (patch API), settings/mcp/<key> for any other.
Path serverKeyPath(int server, Seg key);

struct ServerStatusKeys {
  Path enabled, port, listening, error, commandLine, connected, acting;
};
// Built once per server; any non-zero server selects the MCP server.
const ServerStatusKeys& serverStatusKeysOf(int server);
}  // namespace paths

namespace keys {
// Interns a NUL-terminated text (null counts as empty).
KeyId internCStr(const char* text);
}  // namespace keys

namespace schema {
// Numbering of layer slots, generator slots and effect targets: see SlotIds.h.
inline constexpr int kDecks = 8;
inline constexpr int kLayersPerDeck = 16;
inline constexpr int kLayerSlots = 256;
inline constexpr int kGeneratorSlots = 512;
inline constexpr int kEffectStacks = 784;
inline constexpr int kEffectTargets = 784;
inline constexpr int kOutputs = 8;
inline constexpr int kRhythmChannels = 16;
inline constexpr int kSurfaceSets = 8;

const Path& backgroundPath();  // project/background
const Path& activeShowPath();  // shows/active
const Path& workspacePath();   // ui/workspace

// Indexed tables; outside the bound the same form is built on the fly unless noted.
const Path& outputPath(int slot);              // outputs/<slot>
const Path& deckLayersPath(int deck);          // compositor/decks/<d>/layers
const Path& surfaceSetPath(int index);         // surfaces/<i>/set; outside: surfaces/<i>
const Path& rhythmChannelPath(int channel);    // rhythmbox/ch/<i>
// Outside 0..783 both give compositor/effects/<t>/..., never a real rack.
const Path& effectSlotsPath(int target);       // targetEffectsPath(t)/slots

// Keyed tables: base path of the index + key. Listed keys hit the cache;
// any other key (or index) gives the same path, parked in the scratch slot.
const Path& outputKeyPath(int slot, Seg key);
const Path& deckMasterKeyPath(int deck, Seg key);
const Path& slotKeyPath(int layerSlot, Seg key);
const Path& generatorKeyPath(int generatorSlot, Seg key);
const Path& rhythmChannelKeyPath(int channel, Seg key);
const Path& paletteSnapshotKeyPath(Seg key);  // compositor/paletteSnapshot/<key>

// By bank: 1 is the preview side, any other value the main side.
const Path& layersPath(int deck, int bank);
const Path& masterPath(int deck, int bank);
const Path& masterKeyPath(int deck, int bank, Seg key);

const Path& outputKindPath(int slot);
const Path& generationPath(int generatorSlot);
const Path& paramsForPath(int generatorSlot);
const Path& generatorParamsPath(int generatorSlot);
const Path& generatorPluginPath(int generatorSlot);

// Effect slots inside the rack of target t; e = t * 8 + index.
Path effectSlotPath(int target, int index);
Path effectSlotKeyPath(int target, int index, Seg key);
Path effectSlotPluginPath(int effectSlot);
Path effectSlotParamPath(int effectSlot, Seg key);

Path generatorParamPath(int generatorSlot, std::string_view name);
Path surfacePath(int index);                       // surfaces/<i>
Path surfacesCommandPath(std::string_view name);   // surfaces/commands/<name>
Path presetsCommandPath(std::string_view name);    // presets/commands/<name>

const Path& deckPath(int deck);
const Path& deckPreviewPath(int deck);
const Path& deckMasterPath(int deck);
const Path& deckPreviewKeyPath(int deck, Seg key);
const Path& deckCardsPath(int deck);
const Path& slotPath(int layerSlot);
const Path& generatorSlotPath(int generatorSlot);
// The effect list node of effect target t; outside 0..783 compositor/effects/<t>.
const Path& targetEffectsPath(int target);
const Path& compositorEffectPath(int target);  // the same as targetEffectsPath
const Path& compositorEffectEnabledPath(int target);
const Path& effectCountPath(int target);       // targetEffectsPath(t)/count
const Path& masterEffectsPath(int deck);
const Path& masterEffectsPathOfBank(int deck, int bank);
const Path& masterEffectPath(int deck, int item);
const Path& slotEffectsPath(int layerSlot);
const Path& slotEffectPath(int layerSlot, int item);
const Path& slotOntoBelowPath(int layerSlot);
const Path& cardsRowsPath(int deck);
const Path& cardsRowPath(int deck, int row);
const Path& cardsListPath(int deck);
const Path& cardsKeyPath(int deck, Seg key);  // compositor/decks/<d>/cards/<key>
// compositor/decks/<d>/cards/rows/<row>/<key>
const Path& cardsRowKeyPath(int deck, int row, Seg key);
// compositor/decks/<d>/cards/previewCell/<key>
const Path& cardsPreviewCellKeyPath(int deck, Seg key);
const Path& slotColumnPath(int layerSlot);       // slotPath(s)/column
const Path& deckCardFadeSecPath(int deck);       // compositor/decks/<d>/cardFadeSec
const Path& deckCardTransitionPath(int deck);    // compositor/decks/<d>/cardTransition
const Path& swapOpsPath();
const Path& swapOpPath(int index);
const Path& flowItemPath(int index);
const Path& mappingPath(int mapping);
const Path& mappingGroupsPath(int mapping);
const Path& mappingGroupCountPath(int mapping);
const Path& toxWaitingPath(int deck, int item);
const Path& previewMasterEffectPath(int deck, int item);
const Path& routeStatePath(int generatorSlot);
const Path& videoPositionPath(int generatorSlot);
Path sequencerPath(int channel);

// Item initialisers of the lists the flow view and the mapping sets declare.
void initFlowGroupItem(StateNode& item);
void initMappingGroupItem(StateNode& item);
void initSliceGroupItem(StateNode& item);
}  // namespace schema

namespace keys {
std::array<Path, 8> previewMasterFxPathTable();
std::array<Path, 8> deckCardsPathTable();
std::array<Path, 8> swapOpPathTable();
std::array<Path, 8> flowItemPathTable();
std::array<Path, 8> mappingGroupsPathTable();
std::array<Path, 8> mappingItemPathTable();
std::array<Path, 8> mappingGroupsCountPathTable();
std::array<Path, 8> fxPathTable();
std::array<Path, 256> fxSlotPathTable();
std::array<Path, 256> toxWaitingPathTable();
std::array<Path, 32> previewMasterFxItemPathTable();
std::array<Path, 32> fxItemPathTable();
std::array<Path, 512> routeStatePathTable();
std::array<Path, 512> videoPositionPathTable();
std::array<Path, 784> enabledPathTable();
std::array<Path, 1024> slotFxItemPathTable();
std::array<Path, 128> rowItemPathTable();
}  // namespace keys

}  // namespace ovrak
