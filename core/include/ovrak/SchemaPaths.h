#pragma once
// Paths of the numbered families (decks, layer slots, generator slots, effect
// stacks, card rows, mappings) read every frame or tick. Indexes inside the
// cached range answer a reference into a table built once; others are built
// on the fly and parked in a per-thread scratch slot (valid until the next
// out-of-range call on the same thread).
#include <array>
#include <cstddef>

#include "ovrak/Keys.h"

namespace ovrak {
struct StateNode;

namespace paths {
// Parks the path in a thread-local slot; valid until the next call on this thread.
const Path& scratch(Path path);
Path withSeg(PathView path, Seg seg);
bool isUnderCompositor(PathView path);
}  // namespace paths

namespace schema {
// Numbering: layer slot = bank * 128 + deck * 16 + layer (bank 1 is a deck's
// preview side); generator slot = layer slot * 2 (+1 for the mask); effect
// stack = layer slot * 3 + 0 content / 1 mask / 2 layer, 768 + bank * 8 + deck
// for a deck master.
inline constexpr int kDecks = 8;
inline constexpr int kLayersPerDeck = 16;
inline constexpr int kLayerSlots = 256;
inline constexpr int kGeneratorSlots = 512;
inline constexpr int kEffectStacks = 784;

const Path& deckPath(int deck);
const Path& deckPreviewPath(int deck);
const Path& deckMasterPath(int deck);
const Path& deckPreviewKeyPath(int deck, Seg key);
const Path& deckCardsPath(int deck);
const Path& slotPath(int layerSlot);
const Path& generatorSlotPath(int generatorSlot);
const Path& targetEffectsPath(int stack);
const Path& compositorEffectPath(int stack);
const Path& compositorEffectEnabledPath(int stack);
const Path& effectCountPath(int stack);
const Path& masterEffectsPath(int deck);
const Path& masterEffectsPathOfBank(int deck, int bank);
const Path& masterEffectPath(int deck, int item);
const Path& slotEffectsPath(int layerSlot);
const Path& slotEffectPath(int layerSlot, int item);
const Path& slotOntoBelowPath(int layerSlot);
const Path& cardsRowsPath(int deck);
const Path& cardsRowPath(int deck, int row);
const Path& cardsListPath(int deck);
const Path& cardsKeyPath(int deck, Seg key);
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

// compositor/decks/<d>/[preview/]layers/<l>/...: slot id and the position after <l>.
bool parseSlotPath(PathView path, int& slot, std::size_t& next);
// A layer path continuing with "content" or "mask" not followed by "effects".
bool matchSlotPart(PathView path, int& generatorSlot, std::size_t& next);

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
