#pragma once
// The rows of a Grid deck: each on-air layer slot is a row, each card a
// column. Row Take keys, the column a slot plays, cells stored back into
// their cards, the preview side a Grid deck stages cells in, the preview's
// dressing kept like the bank on air, and the landing of a row whose fade
// ended. Application thread. Includes nlohmann-json.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/GridAxes.h"
#include "ovrak/schema/GridLevels.h"

namespace ovrak {
class History;
class StateTree;

namespace cards {

// ---- row Take keys (compositor/decks/<d>/cards/rows/<r>)
void armRowTake(StateTree& tree, int deck, int row, int columnLevel, float overrideSec);
void clearRowTake(StateTree& tree, int deck, int row);
bool isRowTaking(const StateTree& tree, int deck, int row);
bool anyRowTaking(const StateTree& tree, int deck);
// Fires the "ovrak.cue" trigger of a clip playing on air in the row; true when fired.
bool cueParams(StateTree& tree, int deck, int layer);
// A whole column on its way: some taking row is tied to a column.
bool anyRowTakeToColumn(const StateTree& tree, int deck);

// ---- slots and their columns
bool cellHasGenerator(const StateTree& tree, int deck, int row, int bank);
// The card id the slot plays, -1 when none.
int slotColumn(const StateTree& tree, int deck, int row, int bank);
void setSlotColumn(StateTree& tree, int deck, int row, int bank, int column);
// The list position of the card with that id, -1 when none.
int columnPosition(const StateTree& tree, int deck, int cardId);

// ---- cells
// One row's cell of a column; empty (null content) when the card is not listed.
LayerContent columnCell(const StateTree& tree, int deck, int cardId, int row);
// The cell a column brings into a row: the blank content when it has none.
LayerContent rowCellContent(const StateTree& tree, int deck, int cardId, int row);
// Both filled and the same, or neither filled.
bool contentsMatch(const Json& a, const Json& b);
// Writes one cell into the card's stored state; true when the text changed.
bool storeCell(StateTree& tree, int deck, int cardId, int row, const LayerContent& cell);
// Writes the cell a live slot plays back into its column's card.
bool storeRowCell(StateTree& tree, int deck, int row, int bank);
// 0 nowhere, 1 previewed, 2 on air, 3 on its way (the row is taking).
int cellPlayState(const StateTree& tree, int deck, int row, int cardId);

// ---- cell stamps: the serial of a cell's picture, per card in "cellStamps"
// (position, path) of the card's "cellStamps"; none without one.
std::optional<std::pair<int, Path>> findCellStamps(const StateTree& tree, int deck, int cardId);
int cellStamp(const StateTree& tree, int deck, int cardId, int slot);
// Stamp 0 or less removes the slot; false when nothing changed.
bool setCellStamp(StateTree& tree, int deck, int cardId, int slot, int stamp);
bool clearCellStamp(StateTree& tree, int deck, int cardId, int slot);
struct StampMove {
  int fromDeck = 0, fromId = -1, fromSlot = 0;
  int toDeck = 0, toId = -1, toSlot = 0;
};
// How many stamps changed.
int moveCellStamps(StateTree& tree, const std::vector<StampMove>& moves, bool clearSources);
// 0 when no card of the deck carries a stamp.
std::uint64_t cellStampsDigest(const StateTree& tree, int deck);

// ---- the Grid preview side
bool isGridPreview(const StateTree& tree, int deck);
// (row, column) of the previewed cell; (-1, -1) when none.
std::pair<int, int> previewCellOf(const StateTree& tree, int deck);
void setPreviewCell(StateTree& tree, int deck, int row, int column);
// Declares the preview side when missing, dressed like the bank on air.
bool ensureGridPreview(StateTree& tree, int deck);
bool previewHoldsNothing(const StateTree& tree, int deck);
// Removes a preview side that stages nothing; true when removed.
bool dropEmptyPreview(StateTree& tree, int deck, History* history);
// Empties the row's preview slot: blank content, no column.
void clearPreviewLayer(StateTree& tree, int deck, int row, History* history);
// The column the row's preview slot stages outside a card or cell preview, else -1.
int autoPreviewCell(const StateTree& tree, int deck, int row);
// Makes onAirId the column every on-air row plays; true when it changed.
bool syncGridOnAir(StateTree& tree, int deck);
// Cards with an empty state get their column's content written in; how many.
int fillGridCardStates(StateTree& tree, int deck);

// ---- the user interface's selection
void setUiSelection(StateTree& tree, int kind, int index);
void selectPreviewSlot(StateTree& tree, int deck, int row);
// Moves a selection on the row's preview slot to its on-air slot.
bool selectionFollowsLanding(StateTree& tree, int deck, int row);

// ---- mirroring the on-air bank's dressing into a Grid preview
struct MirrorCache {
  struct Child {
    KeyId key = 0;
    std::uint64_t onAir = 0;
    std::uint64_t preview = 0;
  };
  std::uint64_t layersVersion = 0;
  std::uint64_t previewLayersVersion = 0;
  std::uint64_t masterVersion = 0;
  std::uint64_t previewMasterVersion = 0;
  bool valid = false;
  std::array<std::vector<Child>, 16> children;
  std::pair<std::uint64_t, std::uint64_t> master{0, 0};
};
// Brings bank 1 of a Grid deck's preview in line with bank 0, contents and
// columns excepted. Without a cache everything is compared. Changes counted.
int mirrorOnAir(StateTree& tree, int deck, MirrorCache* cache);
// The form node documents are compared in: no "pluginId" props.
void stripForCompare(Json& doc);

// ---- what the pads show: codes 0 none, 1 empty, 2 ready, 3 missing,
// 4 previewed, 5 on its way, 6 on air
struct PadStates {
  std::array<std::uint8_t, 32> cardPads{};
  std::array<std::uint8_t, 64> cells{};  // pad row r, column c at 8r + c
  std::array<std::uint8_t, 8> columns{};
  std::array<std::uint8_t, 8> rows{};
  std::string gridState;
};
bool operator==(const PadStates& a, const PadStates& b);
struct PilotCards;
PadStates gridPadStates(const schema::GridLevels& levels, schema::GridOffset offset);
PadStates cardPadStates(const std::vector<CardRecord>& list, const PilotCards& table, bool previewSide, int previewedId,
                        bool taking, int onAirCard);
// Writes the states of a deck's pads (-1 the active pads) where they differ; how many.
int writePadStates(StateTree& tree, int deck, const PadStates& states);

// ---- writing a cell
// Equal contents (both null, or the same document) and equal modulators
// (an export without children counts as none).
bool sameCell(const LayerContent& a, const LayerContent& b);
struct CellWriteHooks {
  std::function<void(int row)> settleRow;   // lands the row's Take now
  std::function<void()> dropCardPreview;
  std::function<void()> dropCellPreview;
  History* history = nullptr;
};
// Puts a cell at (row, column): stored in its card, and the live slot follows.
// 0 nothing visible changed, 1 stored only, 2 previewed, 3 on air in place,
// 4 on its way to air, 5 not written.
int writeCell(StateTree& tree, int deck, int row, int column, const LayerContent& cell, const CellWriteHooks& hooks,
              bool* lookChanged);
// The blank cell content, named "content", playing the file at path.
Json clipCellContent(const std::string& path);

// ---- landing a row
// Swaps the row's two slots, logs the row op and empties the preview slot;
// the row op, 0 when nothing landed. onSwapped runs right after the swap.
int landRow(StateTree& tree, int deck, int row, History* history, const std::function<void()>& onSwapped);

}  // namespace cards
}  // namespace ovrak
