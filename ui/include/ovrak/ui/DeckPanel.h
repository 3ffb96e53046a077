#pragma once
// The deck windows: one DeckPanel object draws the window of every live deck
// from the interface's tree copy and the frame's slot table, engine report and
// live pictures. It changes the show only through UiTree value edits and
// named commands. Main thread, inside an interface frame.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/AutopilotPanels.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/FrameSurfaces.h"
#include "ovrak/ui/GridWindow.h"
#include "ovrak/ui/Modals.h"
#include "ovrak/ui/PaletteRow.h"

struct ImDrawList;

namespace ovrak {
class StateTree;
class UiTree;
class ViewTable;
struct StateNode;
}  // namespace ovrak

namespace ovrak::ui {

struct PanelCtx;
struct OntoStack;
class PanelShell;
class FileTextureCache;

// One generator target as the shell saw it this frame.
struct SlotRecord {
  FrameSurfaceId picture;           // none: the target's own picture
  std::string_view name = "Empty";  // valid for the frame
  std::array<float, 8> macros{};
  std::array<std::uint8_t, 8> macroPresent{};
};

// The picture a target's cell shows: its record's, else the target's own.
inline FrameSurfaceId slotPicture(const SlotRecord& record, int target) {
  return record.picture.kind ? record.picture : FrameSurfaceId(UiFrameSurface::Generator, std::uint32_t(target));
}
// A deck's finished composite: of its bank 0 (deck out) or bank 1 (preview out).
inline FrameSurfaceId deckOutPicture(int deck, int bank) {
  return FrameSurfaceId(bank ? UiFrameSurface::DeckPreview : UiFrameSurface::DeckOut, std::uint32_t(deck));
}

// The engine's report of its last frame, as the deck windows read it.
struct EngineFrameReport {
  std::array<std::uint8_t, 512> drawn{};
  std::array<std::int32_t, 512> state{};   // 0 idle, 1 running, 2 monitored
  std::array<std::int32_t, 512> reason{};  // slotReasonText codes
  std::array<std::uint8_t, 8> pickFadeRunning{};
  std::array<std::int32_t, 16> pickNow = filled16(-1);   // deck + bank * 8
  std::array<std::int32_t, 16> pickFrom = filled16(-1);
  std::array<float, 16> pickProgress{};
  std::array<std::int32_t, 256> routedDeck = filled256(-1);  // per global layer
  std::array<std::uint8_t, 784> effectActivity{};  // bit (slot % 8) of byte (slot / 8)

 private:
  static std::array<std::int32_t, 16> filled16(std::int32_t v) {
    std::array<std::int32_t, 16> a;
    a.fill(v);
    return a;
  }
  static std::array<std::int32_t, 256> filled256(std::int32_t v) {
    std::array<std::int32_t, 256> a;
    a.fill(v);
    return a;
  }
};

struct DeckSelection {
  std::int32_t kind = 0;
  std::int32_t index = 0;
  std::int32_t span = 1;
};

// "OVRAK_CELLS": grid cells dragged between cells and layer rows.
struct CellsDragPayload {
  char label[128];
  char cells[8192];  // the cells-list text
  std::int32_t deck;
  std::uint8_t movable;  // set by Grid cells, whose cells may be moved
  std::uint8_t zero[3];
};
static_assert(sizeof(CellsDragPayload) == 8328);
inline constexpr const char* kCellsPayloadType = "OVRAK_CELLS";

// Which four-slot FX rack: a global layer slot, or -1 for the master of deck and bank.
struct FxRackRef {
  std::int32_t slot = -1;
  std::int32_t deck = 0;
  std::int32_t bank = 0;
};

struct ClipboardView;

class DeckPanel {
 public:
  struct Frame {
    const SlotRecord* slots = nullptr;  // 512 records
    DeckSelection selection;
    const EngineFrameReport* report = nullptr;
    const FrameSurfaceTable* surfaces = nullptr;
  };
  struct RenameState {
    std::array<char, 1024> buffer{};
    std::string path;  // the name path being edited, empty when none
    bool active = false;
  };
  struct ResolutionEditor {
    std::int32_t width = 0;  // 0: load from the deck on the next show
    std::int32_t height = 0;
    std::int32_t deck = -1;
  };
  // The deck windows' own menus and the main menu's "Decks" menu each keep one.
  struct MenuContext {
    RenameState rename;
    ConfirmModal removeDeck;
    ConfirmModal modeChange;
    std::int32_t requestedMode = 0;
    ResolutionEditor resolution;
  };

  DeckPanel();
  ~DeckPanel();
  DeckPanel(const DeckPanel&) = delete;
  DeckPanel& operator=(const DeckPanel&) = delete;

  // One deck window; the deck comes from the registry entry.
  void body(PanelCtx& ctx, const Frame& frame);
  // Card and cell pictures; made over the configuration folder on first use.
  FileTextureCache& pictures();
  void usePictures(std::unique_ptr<FileTextureCache> cache);
  // The palette pickers' stills over this frame's "paletteSnapshot" view and
  // the window's still texture (freed with the window).
  TreePaletteStills paletteStills(const PanelCtx& ctx);
  // The dialogs the "Decks" menu opened; every frame, after the main menu bar.
  void menuPopups(UiTree& tree);
  // Every frame, whether or not a deck window is open: takes the pictures
  // decoded since the last frame and lets go of those unused for 20 s.
  void sweepPictureCache();
  // The "Decks" menu's items, while the main menu bar is open.
  void decksMenu(UiTree& tree, PanelShell* shell, bool menuOpen);
  static void modePrompt(UiTree& tree, ConfirmModal& modal, int mode);
  // One rack at the cursor, width x height; drawn only while the deck's FX switch is on.
  void fxRack(PanelCtx& ctx, FxRackRef rack, const DeckSelection& selection, float width, float height);
  void fxPickList(UiTree& tree, FxRackRef rack, int item);
  // The keys of a selected effect of this deck; true when one acted.
  static bool effectKeys(UiTree& tree, const DeckSelection& selection, int deck);

  // The card strip of a Layers or Routing deck, on the left or across the top.
  void cardStrip(PanelCtx& ctx, int deck, bool top);
  void cardStripMenu(PanelCtx& ctx, int deck);
  void cardMenu(PanelCtx& ctx, int deck, int position, const std::vector<CardStripEntry>& entries, bool locked);
  // Takes the deck's finished card import and export dialogs.
  void cardFilePickups(PanelCtx& ctx, int deck);
  // The pending card rename and removal dialogs of this deck.
  void cardModals(UiTree& tree, int deck);
  void takePanel(PanelCtx& ctx, int deck, float width);
  // The deck's autopilot: Auto and settings buttons, the settings panel, the
  // status block while it runs, and a card's rules submenu.
  void autopilotButton(PanelCtx& ctx, int deck, float width);
  void autopilotSettings(PanelCtx& ctx, const AutopilotTarget& target);
  void autopilotStatusBlock(PanelCtx& ctx, int deck, float width);
  // 0 while the autopilot is off, else the status block's lines: the first
  // reads the stored switch, the second the switch as a drive decides it.
  static int autopilotStatusLines(const StateTree& tree, int deck);
  static int autopilotStatusLines(PanelCtx& ctx, int deck);
  void cardAutopilotMenu(PanelCtx& ctx, int deck, int position, const std::vector<CardStripEntry>& entries);
  static bool isAutopilotOn(PanelCtx& ctx, int deck);
  // The driven value when driven, else the tree's, else 0.
  static float pilotValue(PanelCtx& ctx, const Path& p);
  // A learnable pad; true when it fired.
  static bool pilotPadButton(PanelCtx& ctx, const Path& p, const char* label, float width, bool highlighted,
                             const char* tooltip);
  // The body of a Routing deck: its inputs, the output cell and the wires.
  void routingInputs(PanelCtx& ctx, const Frame& frame, int deck, int bank, const int* rows, int count);
  // The "Deck input" submenu of an input's content target (`routed`: its deck, -1 none).
  static void deckInputMenu(UiTree& tree, int deck, int target, int routed);

  // A Grid deck's window: banner, grid, splitter and rows area.
  void gridBody(PanelCtx& ctx, const Frame& frame, int deck);
  void gridTable(PanelCtx& ctx, const Frame& frame, int deck, const GridRowReport& rows, float gridWidth,
                 float cellWidth);
  // The master strip and layer rows beside the grid; `previewFlags` per slot.
  void gridRows(PanelCtx& ctx, const Frame& frame, int deck, float width, const std::array<bool, 16>& previewFlags,
                GridRowReport& report);
  void gridKeys(PanelCtx& ctx, const Frame& frame, int deck, const schema::GridAxes& axes);
  // Deletes the filled cells among `cells`: one at once, several after "Delete cells?".
  void requestGridDelete(UiTree& tree, int deck, const std::vector<schema::GridCellRef>& cells, bool probe);
  void gridDeletePrompt(UiTree& tree, int deck, bool probe);
  // A cell's right-click menu; `liveTarget` is the content target playing it, or -1.
  void gridCellMenu(PanelCtx& ctx, int deck, schema::GridCellRef cell, bool empty, std::string_view name,
                    int liveTarget);
  // The last drawn item drags the cell, or the selection it belongs to.
  void gridCellDragSource(int deck, schema::GridCellRef cell, std::string_view name);
  // The last drawn item takes dragged cells, library generators and dropped video files.
  void gridCellDropTarget(PanelCtx& ctx, int deck, schema::GridCellRef cell);
  int filledCellCount(int deck, const std::vector<schema::GridCellRef>& cells) const;
  void rowAutoButton(PanelCtx& ctx, int deck, int slot);
  static bool isRowAutopilotOn(PanelCtx& ctx, int deck, int row);
  GridDeckState& gridState(int deck) { return grid_[std::size_t(deck & 7)]; }

  const FrameSurfaceTable* surfaces() const { return surfaces_; }

 private:
  void deckMenuItems(PanelCtx* ctx, UiTree& tree, PanelShell* shell, int deck, MenuContext& mc, bool windowMenu);
  void removeDeckModal(UiTree& tree, MenuContext& mc, int deck, bool closeWhenGone);
  void layersStack(PanelCtx& ctx, const Frame& frame, int deck, int bank, const int* rows, int count);
  void masterStrip(PanelCtx& ctx, const Frame& frame, int deck, int bank, float leftWidth, float rackWidth,
                   float rowHeight, float cellW, float cellH, bool withTake);
  float layerHeader(PanelCtx& ctx, int deck, int layer, int position, const int* rows, int count, float previewX,
                    float rightWidth, bool pairTop, OntoStack& onto);
  void layerMenu(UiTree& tree, int deck, int layer, int count);
  // The whole-layer cell, drawn with the layer's shown opacity; true when a click selected the layer.
  bool layerCell(PanelCtx& ctx, const Frame& frame, int layer, float width, float height);
  void layerRemoveModal(UiTree& tree, int deck, const int* rows, int count);

  void gridRowHeader(PanelCtx& ctx, int deck, int slot, int number, const schema::GridAxes& axes, int count);
  void gridRowMenu(PanelCtx& ctx, int deck, int slot, int number, const schema::GridAxes& axes, int count);
  void gridColumnHeader(PanelCtx& ctx, int deck, int j, const CardStripEntry& e, float x, float y, float c,
                        float ph, float bh, const GridPreviewState& pv, bool locked, bool takeInFlight,
                        bool mapMode, int nextColumn, int padColumn);
  void gridCell(PanelCtx& ctx, int deck, int j, int columnId, const GridRowReport::Row& row, float x, float c,
                float ph, float bh, float rowsBottom, const GridPreviewState& pv, bool mapMode, int pilotNext,
                int padRow, int padColumn);

  std::array<GridDeckState, 8> grid_;
  std::vector<CardStripEntry> gridCards_;
  struct GridDeleteDialog {
    ConfirmModal modal;
    std::string cells;
    std::int32_t count = 0;
    std::int32_t playing = 0;
    bool probe = false;
  } gridDelete_;
  MenuContext window_;
  // One pending card rename and one pending removal for all deck windows.
  TextPrompt cardRename_;
  std::int32_t cardRenameDeck_ = -1;
  std::int32_t cardRenamePosition_ = -1;
  ConfirmModal cardRemove_;
  std::int32_t cardRemoveDeck_ = -1;
  bool cardRemoveOnAir_ = false;
  std::string cardRemoveName_;
  std::array<std::int32_t, 8> cardExportPosition_{};
  std::vector<CardStripEntry> cardEntries_;  // read afresh each frame into kept storage
  std::vector<CardStripEntry> pilotCards_;   // the same for the autopilot panels
  std::string pilotHover_;                   // the status block's hover text, kept
  std::string pilotFit_;                     // its fitted line, kept
  MenuContext main_;
  ConfirmModal removeLayer_;
  std::unordered_map<std::uint32_t, float> previewColumn_;
  const FrameSurfaceTable* surfaces_ = nullptr;
  std::unique_ptr<FileTextureCache> pictures_;
  int picturesFrame_ = -1;  // the interface frame the cache last began
  std::uint32_t paletteStill_ = 0;  // GL texture of the newest palette still, 0 before one
  bool itemMenuOpened_ = false;
  CellsDragPayload cellDrag_{};  // the payload of a cell drag, made when it starts
  std::uint32_t fxDragId_ = 0;  // the rack slot being dragged
  bool fxDragAlt_ = false;      // Alt was down when that drag began: it edits "character"  // a right-click this frame opened an item's own menu
};

// Makes the lowest free deck live and opens its window; -1 when all 8 are live.
int addDeck(UiTree& tree, PanelShell* shell);
// The three mode items of a deck menu; another mode asks the dialog to open.
void deckModeItems(UiTree& tree, int deck, ConfirmModal& modal, std::int32_t& requestedMode);
// The last drawn item takes one dropped video file into the target.
void fileDropTarget(PanelCtx& ctx, int target);
// The notice for dropped files none of which is a video file.
inline constexpr const char* kNoClipDroppedNotice =
    "Drop a video file \xE2\x80\x94 plugins, toxes and shaders come from their directories";
// The window's label: the deck's name, else "Deck " and its number.
std::string deckLabel(PanelCtx& ctx);

// Layer and slot commands of the Deck service.
bool fireLayerAdd(UiTree& tree, int deck, int bank);
bool fireLayerRemove(UiTree& tree, int layer);
bool fireSlotClear(UiTree& tree, int target);
bool fireSlotReload(UiTree& tree, int target);
bool fireContentSwap(UiTree& tree, int layerA, int layerB);

// Writes both selection values unless they already hold kind and index.
void setSelection(UiTree& tree, int kind, int index);
// The window's available width, less a scrollbar that has not come up yet.
float usableWidth();
void deckResolutionLabel(UiTree& tree, int deck);
void deckPassesReadout(UiTree& tree, int deck);
void paletteFadeSlider(UiTree& tree, int deck);
void deckResolutionMenu(UiTree& tree, int deck, DeckPanel::ResolutionEditor& editor);

// Four-slot FX racks.
// key: 0 "effect", 1 "amount", 2 "character".
const Path& fxItemKeyPath(FxRackRef rack, int item, int key);
int fxItemKind(UiTree& tree, FxRackRef rack, int item);
const char* fxKindCode(int kind);
bool fireFxCommand(UiTree& tree, const Path& command, FxRackRef rack, int item);
// Why the clipboard cannot be pasted into `item`, with its full stop; empty when it can.
std::string fxPasteRefusal(const ClipboardView& view, int item, bool otherHoldsFeedback);
void fxSlotMenu(UiTree& tree, FxRackRef rack, int item);
void deckFxMenuItem(UiTree& tree, int deck);

// Slot status words.
const char* slotReasonText(int reason);
std::string slotStatusText(int state, int reason);
// The same words appended to `out` (a frame's reused text).
void appendSlotStatus(std::string& out, int state, int reason);
bool slotIsEmpty(const StateTree& tree, int target);
// The label a selected empty cell shows instead of its own when it has room for it.
inline constexpr const char* kEmptySlotHint = "Drag a generator here from the Library";
// A content or mask cell's label and tooltip text. `label` comes in holding the
// target's display label; `hintFits`: the cell has room for kEmptySlotHint.
void slotCellWords(const StateTree& tree, int target, std::string_view name, int state, int reason, bool selected,
                   bool hintFits, std::string& label, std::string& tip);
// The badge of a preview-bank target: "waiting for an engine", else "shared", else null.
const char* slotBadgeText(const StateTree& tree, int target);
// A slot cell's badge, clipped to the cell (min, max); its tooltip while `hovered`.
void slotBadge(const char* badge, float minX, float minY, float maxX, float maxY, bool hovered, std::string_view tip);
// The eight macro bars along the foot of the cell (min, max).
void slotMacroBars(const SlotRecord& record, float minX, float minY, float maxX, float maxY);

struct GridTakeState {
  bool grid = false;
  bool cellPreviewed = false;
  bool columnPreviewed = false;
  bool rowsLanding = false;
};
GridTakeState gridTakeState(const StateTree& tree, int deck);

// The content or mask cell of a layer row (Layers decks and the rows of Grid
// decks): picture, badge, macro bars, scrub bar, drops, menu, Clear, Auto mask
// and the target's own opacity fader.
void slotCell(const DeckPanel& panel, PanelCtx& ctx, const DeckPanel::Frame& frame, int target, float width,
              float height);

// One picture cell; true when clicked with the left button this frame.
bool surfaceCell(const DeckPanel& panel, FrameSurfaceId primary, FrameSurfaceId alternate, std::string_view label,
                 bool selected, bool dim, int state, std::string_view tooltip, float width, float height,
                 float opacity);

// The live picture of a pair of surfaces (the alternate, unless of kind 0,
// when the primary has none), asking for both at the size drawn in
// framebuffer pixels; 0 when none.
std::uint32_t surfaceTexture(const DeckPanel& panel, FrameSurfaceId primary, FrameSurfaceId alternate, float width,
                             float height);

// The Routing deck's wires from its rows to the output point.
struct pickWire {
  const float* rowCentres = nullptr;  // 16 vertical centres, below 0 for rows not drawn
  float rowsX = 0.f;                  // the rows' edge; wires start 4 px (scaled) beyond it
  float outX = 0.f, outY = 0.f;        // where every wire ends
  ImDrawList* drawList = nullptr;
  // Nothing for an unknown row or a weight of 0 or less; the weight (up to 1) is the wire's opacity.
  void draw(int row, float weight) const;
};

// What a Routing input that shows deck `routedDeck` says: label, tooltip, state.
struct RoutingInputLook {
  std::string label;
  std::string tooltip;
  int state = 0;
};
void routingInputLook(const StateTree& tree, int routedDeck, bool routedNow, bool involved, RoutingInputLook& out);

// Generator targets as a whole.
// The last drawn item takes a library generator into the target.
void generatorTargetDropTarget(UiTree& tree, int target);
// The items of the target's right-click menu.
void generatorTargetMenu(UiTree& tree, const SlotRecord& record, int target, PanelShell* shell,
                         const ViewTable* views);
void slotClipboardItems(UiTree& tree, int target);
// Why the clipboard cannot be pasted onto the target; empty when it can.
std::string slotPasteRefusal(const ClipboardView& view, int target);
// The file behind a generator id: a clip that is a regular file, else the
// first listed folder of its kind that holds it; empty when none.
std::string generatorTargetFile(const StateTree& tree, std::string_view plugin);

// Layer controls.
// The blend mode a stored value shows: rounded and clamped to 0..21.
int shownBlendMode(float value);
// The name of blend mode 0..21 and the group heading shown before it (null inside a group).
const char* blendModeLabel(int mode);
const char* blendGroupHeading(int mode);
void blendModePicker(PanelCtx& ctx, int layer, float width);
// Per stack position: the layer is composited onto the one below first.
std::array<bool, 16> ontoPairTops(const StateTree& tree, int deck, int bank);
std::array<bool, 16> ontoPairTops(const schema::LayerStack& stack);
// A deck side's layer stack for its rows' onto-below toggles: read once for
// all rows, and again only after an edit stepped the tree's version.
struct OntoStack {
  OntoStack(const StateTree& tree, int deck, int side);
  const schema::LayerStack& current();

 private:
  const StateTree& tree_;
  int deck_, side_;
  std::uint64_t version_;
  schema::LayerStack stack_;
};
// The toggle's tooltip for its refusal reason (0 allowed), state and pair flag.
const char* ontoBelowTooltip(int reason, bool on, bool pairTop, int belowNumber, std::string& out);
void ontoBelowToggle(UiTree& tree, int layer, int belowPosition, const char* label, bool pairTop, OntoStack& stack);
void ontoPairBrackets(const std::array<bool, 16>& pairTops, int count, const float* tops, const float* bottoms,
                      float x);
void opacityFader(PanelCtx& ctx, const Path& path, const char* id, float width, float height);
void autoMaskControl(PanelCtx& ctx, int target, float width);
void layerCellsDragDrop(UiTree& tree, std::string_view label, int target, float cellHeight);
// A cells payload from raw drop data: null unless the size is exact and the texts terminated.
const CellsDragPayload* readCellsPayload(const void* data, int size);
// The same, and null too unless the movable flag is set.
const CellsDragPayload* acceptCellsPayload(const void* data, int size);
// "1 cell", else "<n> cells".
std::string cellsLabel(int n);
// Claims the pending file drop when it lies on the last drawn item (within
// the clip): false when there is none there; else `out` holds the first clip.
struct DroppedClip;
bool takeItemFileDrop(PanelCtx& ctx, DroppedClip& out);

}  // namespace ovrak::ui
