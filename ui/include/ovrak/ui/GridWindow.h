#pragma once
// The Grid deck window's state and readers: what the tree says is on air,
// previewed and landing per row, the per-deck column cache and selection,
// the pad paths a control can map, and the window's layout numbers.
// Main thread; nothing here changes the tree.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/schema/CellRows.h"
#include "ovrak/schema/GridAxes.h"
#include "ovrak/ui/GridSelection.h"

struct ImDrawList;

namespace ovrak {
class StateTree;
}

namespace ovrak::ui {

struct CardStripEntry;
struct FitMemo;

struct GridPreviewState {
  bool previewSide = false;
  std::int32_t cellRow = -1;     // the previewed cell's row slot
  std::int32_t cellColumn = -1;  // the previewed cell's column id
  std::int32_t column = -1;      // the previewed column, only while no cell is
  std::array<std::int32_t, 16> onAir{};    // per slot: the bank-0 layer's column
  std::array<std::int32_t, 16> preview{};  // per slot: the bank-1 layer's column
  std::array<std::int32_t, 16> next{};
  std::array<std::uint8_t, 16> ready{};
  std::array<float, 16> mix{};

  bool onAirOnRow(int slot, int column) const;
  bool inPreviewBank(int slot, int column) const;
  bool previewed(int slot, int column) const;
};

GridPreviewState gridPreviewState(const StateTree& tree, int deck);

// One column's cells text as last read and its parse (sorted by row).
struct GridColumnEntry {
  std::string text;
  std::vector<schema::CellRow> cells;
  bool seen = false;
  const schema::CellRow* cellOf(int slot) const;
};
using GridColumnCache = std::unordered_map<std::int32_t, GridColumnEntry>;

// Re-reads every column's cells text, parsing only what changed and dropping
// the columns that are gone.
void refreshColumnCache(const StateTree& tree, int deck, const std::vector<CardStripEntry>& columns,
                        GridColumnCache& cache);

struct GridDeckState {
  schema::GridAxes axes;  // read once per frame by the window
  std::string banner;     // kept storage for the banner's text
  GridSelection selection;
  GridColumnCache columns;
  float cellFadeSeconds = 1.f;
  std::unordered_map<std::uint32_t, float> rowsWidth;  // per drawing window, measured last frame
  float dragWidth = -1.f;                              // splitter, in UI-scale units
};

// What the rows area reports back to the grid: each row's slot and picture row.
struct GridRowReport {
  struct Row {
    std::int32_t slot = 0;
    float top = 0.f;
    float bottom = 0.f;
  };
  std::array<Row, 16> rows{};
  int count = 0;
  float start = 0.f;     // where the rows begin
  float firstRow = 0.f;  // the first layer row
  float right = 0.f;
  float bottom = 0.f;
};

// The banner over the grid into `out`; empty when nothing is previewed.
void gridBannerText(const GridPreviewState& preview, const schema::GridAxes& axes, const GridColumnCache& cache,
                    const std::vector<CardStripEntry>& columns, std::string& out);

// Cell width and rows-area width for a usable width W at scale s.
struct GridSplit {
  float cell = 0.f;
  float rows = 0.f;
};
// `stored` is the drag width or the saved one (UI-scale units, 0 automatic).
GridSplit gridSplit(float usable, float s, float spacing, int columns, float stored);

// A path some control can map onto the pads: kind 1 cell, 2 column, 3 row,
// 4 a key of the pads node; deck -1 for the active deck's pads.
struct GridPadAddress {
  int kind = 0;
  int deck = -1;
  int padRow = -1;
  int padColumn = -1;
  KeyId key = 0;
};
bool parseGridPadPath(PathView path, GridPadAddress& out);

struct PanelCtx;
// The pad window's offsets, driven values first, clamped to the grid: row
// offset in the low 32 bits, column offset in the high 32 bits.
std::uint64_t gridPadOffset(PanelCtx& ctx, int deck, const schema::GridAxes& axes);
// Whether a control map targets a pad of this deck (or of the active deck while it is this one).
bool gridPadsMapped(PanelCtx& ctx, int deck);

// <config>/shows/<show>.cards/<deck>-<column>-r<row>.png
std::string cellPicturePath(std::string_view configFolder, std::string_view show, int deck, int column, int row);

bool nameIsClipped(std::string_view name, float width);
void drawBandName(ImDrawList* list, float x0, float y0, float x1, float y1, std::string_view name,
                  std::uint32_t colour);
// The same with the name's fitting kept in `memo` while name and width hold.
void drawBandName(ImDrawList* list, float x0, float y0, float x1, float y1, std::string_view name,
                  std::uint32_t colour, FitMemo& memo);
void drawNextMarker(ImDrawList* list, float right, float bottom, float width);

// "ui/deckCards/<d>/gridRowsW"
const Path& gridRowsWidthPath(int deck);

}  // namespace ovrak::ui
