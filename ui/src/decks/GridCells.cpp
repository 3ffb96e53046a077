// What a Grid deck window does to its cells besides clicking them: the cell
// menu, dragging cells (Alt copies), and drops of cells, library generators
// and video files onto a cell.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ovrak/Utf8.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/GridCellRef.h"
#include "ovrak/ui/CardRequests.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/GridSelection.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamLanes.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/RouteSources.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {

namespace {

const Path& gcLibrarySearchPath() {
  static const Path p = paths::parse("ui/library/search");
  return p;
}
const Path& gcLibraryTypePath() {
  static const Path p = paths::parse("ui/library/type");
  return p;
}

// The cells an action on `cell` takes: the selection when the cell is one of
// two or more selected cells, else the cell alone.
bool gcInSelection(const GridSelection& sel, schema::GridCellRef cell) {
  return sel.cells.size() >= 2 && gridSelectionContains(sel, cell);
}

std::string gcNothingTo(bool selection, const char* verb) {
  char text[96];
  std::snprintf(text, sizeof text,
                selection ? "Nothing to %s \xE2\x80\x94 the selected cells are empty."
                          : "Nothing to %s \xE2\x80\x94 the cell is empty.",
                verb);
  return text;
}

}  // namespace

std::string cellsLabel(int n) { return n == 1 ? "1 cell" : std::to_string(n) + " cells"; }

void DeckPanel::gridCellMenu(PanelCtx& ctx, int deck, schema::GridCellRef cell, bool empty, std::string_view name,
                             int liveTarget) {
  UiTree& tree = *ctx.ui.ui;
  GridDeckState& gs = gridState(deck);
  const int r = cell.slot, column = cell.column;
  if (!empty && liveTarget >= 0) routerSourceMenu(tree, liveTarget, ctx.ui.views);
  if (ImGui::MenuItem("Preview")) fireCellPreview(tree, deck, r, column);
  if (empty) {
    if (ImGui::MenuItem("Trigger (clear row)")) fireRowClear(tree, deck, r);
  } else if (ImGui::MenuItem("Trigger")) {
    fireCellTrigger(tree, deck, r, column);
  }
  if (probing()) probe("cellmenu/trigger");
  ImGui::Separator();

  const bool selection = gcInSelection(gs.selection, cell);
  const GridSelection one = gridSelectCell(cell);
  const GridSelection& set = selection ? gs.selection : one;
  const std::string text = gridSelectionText(set);
  const int filled = filledCellCount(deck, set.cells);
  const std::string suffix = selection ? " " + cellsLabel(int(set.cells.size())) : std::string();

  if (ImGui::MenuItem(("Copy" + suffix).c_str())) fireCellCopy(tree, deck, text);
  if (probing()) probe("cellmenu/copy");
  if (ImGui::MenuItem(("Cut" + suffix).c_str(), nullptr, false, filled > 0)) {
    fireCellCopy(tree, deck, text);
    fireCellDelete(tree, deck, text);
  }
  if (probing()) probe("cellmenu/cut");
  if (filled == 0) refusalTooltip(gcNothingTo(selection, "cut"));

  const ClipboardView clip = readClipboard(tree);
  const std::string refusal = cellsPasteRefusal(clip);
  const schema::GridCellRef at = selection ? gridTopLeft(gs.selection, gs.axes) : cell;
  if (ImGui::MenuItem(cellsPasteLabel(clip, "Paste").c_str(), nullptr, false, refusal.empty() && !at.isEmpty()))
    fireCellPaste(tree, deck, at.slot, at.column);
  if (probing()) probe("cellmenu/paste");
  if (!refusal.empty()) refusalTooltip(refusal);

  if (ImGui::MenuItem(("Delete" + suffix).c_str(), nullptr, false, filled > 0))
    requestGridDelete(tree, deck, set.cells, ctx.probe);
  if (probing()) probe("cellmenu/delete");
  if (filled == 0) refusalTooltip(gcNothingTo(selection, "delete"));
  ImGui::Separator();

  if (ImGui::BeginMenu("Transition", !empty)) {
    if (ImGui::MenuItem("Row default")) fireCellTransition(tree, deck, r, column, 0, -1.f);
    static constexpr const char* kNames[2] = {"Cut", "Crossfade"};
    for (int i = 0; i < 2; ++i)
      if (ImGui::MenuItem(kNames[i])) fireCellTransition(tree, deck, r, column, i + 1, -1.f);
    ImGui::Separator();
    ImGui::SetNextItemWidth(140.f * scale());
    ImGui::SliderFloat("##cellfade", &gs.cellFadeSeconds, 0.f, 10.f, "crossfade %.2f s");
    if (ImGui::IsItemDeactivatedAfterEdit()) fireCellTransition(tree, deck, r, column, 2, gs.cellFadeSeconds);
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Show in Library", nullptr, false, !empty)) {
    tree.setText(gcLibrarySearchPath(), name);
    if (const Property* type = tree.tree().findProp(gcLibraryTypePath()); type && std::lround(type->fval) != 0)
      tree.setFloat(gcLibraryTypePath(), 0.f);
    ctx.shell.summon("library");
  }
  if (probing()) probe("cellmenu/library");
}

void DeckPanel::gridCellDragSource(int deck, schema::GridCellRef cell, std::string_view name) {
  if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) return;
  // The payload is made once, when the drag starts; later frames only keep it.
  const ImGuiPayload* held = ImGui::GetDragDropPayload();
  bool offered = held && held->IsDataType(kCellsPayloadType);
  if (!offered) {
    const GridSelection& sel = gridState(deck).selection;
    const bool selection = gcInSelection(sel, cell);
    const GridSelection one = gridSelectCell(cell);
    const GridSelection& set = selection ? sel : one;
    const std::string text = gridSelectionText(set);
    if (filledCellCount(deck, set.cells) > 0 && !text.empty() && text.size() < sizeof cellDrag_.cells) {
      cellDrag_ = CellsDragPayload{};
      const std::string label = selection ? cellsLabel(int(set.cells.size())) : std::string(name);
      copyUtf8Cut(cellDrag_.label, sizeof cellDrag_.label, label);
      std::memcpy(cellDrag_.cells, text.data(), text.size());
      cellDrag_.deck = deck;
      cellDrag_.movable = 1;
      offered = true;
    }
  }
  if (offered) {
    ImGui::SetDragDropPayload(kCellsPayloadType, &cellDrag_, sizeof cellDrag_, ImGuiCond_Once);
    ImGui::TextUnformatted(cellDrag_.label);
    ImGui::TextDisabled("Drop on a cell to move \xC2\xB7 hold Alt to copy");
  }
  ImGui::EndDragDropSource();
}

void DeckPanel::gridCellDropTarget(PanelCtx& ctx, int deck, schema::GridCellRef cell) {
  UiTree& tree = *ctx.ui.ui;
  if (ImGui::BeginDragDropTarget()) {
    constexpr ImGuiDragDropFlags kFlags =
        ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kCellsPayloadType, kFlags)) {
      dropOutline();
      if (p->IsDelivery())
        if (const CellsDragPayload* cells = readCellsPayload(p->Data, p->DataSize)) {
          // Only Grid cells can leave their place; a layer's content is always copied.
          const bool asCopy = !cells->movable || ImGui::GetIO().KeyAlt;
          fireCellMove(tree, cells->deck, cells->cells, deck, cell.slot, cell.column, asCopy);
        }
    } else if (const ImGuiPayload* g = ImGui::AcceptDragDropPayload(kGeneratorPayloadType, kFlags)) {
      dropOutline();
      if (g->IsDelivery() && g->DataSize == int(sizeof(GeneratorPayload))) {
        const auto* item = static_cast<const GeneratorPayload*>(g->Data);
        const std::size_t n = strnlen(item->id, sizeof item->id);
        if (n > 0 && n < sizeof item->id)
          fireCellLoad(tree, deck, cell.slot, cell.column, std::string(item->id, n));
      }
    }
    ImGui::EndDragDropTarget();
  }
  DroppedClip clip;
  if (!takeItemFileDrop(ctx, clip)) return;
  if (clip.kind == 1) fireCellLoad(tree, deck, cell.slot, cell.column, clip.path);
  else ctx.shell.notice(kNoClipDroppedNotice);
}

}  // namespace ovrak::ui
