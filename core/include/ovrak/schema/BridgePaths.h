#pragma once
// Cached paths the engine bridge reads and writes every frame: fixed paths,
// and keyed paths of decks, swap operations, flows and built-in effects.
// As in SchemaPaths.h: a listed key of an index in range answers from a table
// built once; anything else is built and parked in the calling thread's
// scratch slot (valid until that thread parks another path).
#include <array>

#include "ovrak/Keys.h"

namespace ovrak::schema {

const Path& cardCutPath();             // compositor/cardCut
const Path& activeDeckPath();          // compositor/activeDeck
const Path& activePath();              // compositor/active
const Path& swapOpsHeadPath();         // engine/swapOps/head
const Path& flowCutPath();             // flow/cut
const Path& uiSelectionIndexPath();    // ui/selectionIndex
const Path& uiSelectionKindPath();     // ui/selectionKind
const Path& uiSelectionSpanPath();     // ui/selectionSpan
const Path& tempoSourcePath();         // tempo/source
const Path& workbenchGenerationPath(); // workbench/generation
const Path& workbenchHeightPath();     // workbench/height
const Path& workbenchInputPath();      // workbench/input
const Path& workbenchParamsForPath();  // workbench/paramsFor
const Path& workbenchParamsPath();     // workbench/params
const Path& workbenchPluginPath();     // workbench/plugin
const Path& workbenchWidthPath();      // workbench/width
const Path& workbenchProbePath();      // workbench/probe
const Path& projectBackgroundPath();   // project/background

// compositor/decks/<d>/<key>
const Path& deckKeyPath(int deck, Seg key);
const Path& deckLivePath(int deck);    // compositor/decks/<d>/live
const Path& deckMasksPath(int deck);   // compositor/decks/<d>/masks
const Path& deckWidthPath(int deck);   // compositor/decks/<d>/width
const Path& deckHeightPath(int deck);  // compositor/decks/<d>/height
// debug/decks/<d>: the engine's per-deck readouts.
const Path& deckDebugPath(int deck);
enum class DeckDebugStat { contentLive, maskLive, delayedInputs, previewMs, passes, effectsLive, effectsMs };
// The seven readouts under debug/decks/<d>, in DeckDebugStat order (decks 0..7; others built on demand).
const std::array<Path, 7>& deckDebugStatPaths(int deck);
inline const Path& deckDebugStatPath(int deck, DeckDebugStat stat) {
  return deckDebugStatPaths(deck)[static_cast<std::size_t>(stat)];
}
// engine/swapOps/<i>/<key>
const Path& swapOpKeyPath(int index, Seg key);
// flow/<i>/<key>
const Path& flowItemKeyPath(int index, Seg key);
// <layer slot path>/fx/<i>/<key>
const Path& slotEffectKeyPath(int layerSlot, int item, Seg key);
// compositor/decks/<d>/master/fx/<i>/<key>
const Path& masterEffectKeyPath(int deck, int item, Seg key);
// flow/<i>/drive/<key>
const Path& flowDrivePath(int index, Seg key);
// The enabled switch of an effect target's rack.
const Path& effectsEnabledPath(int target);

}  // namespace ovrak::schema
