// The Grid deck window: the preview banner, the table of cells (cards as
// columns, occupied layer slots as rows), the splitter, and the rows area
// with each row's Clear and Auto buttons and its menu.
#include "ovrak/ui/GridWindow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/Utf8.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/MirrorPaths.h"
#include "ovrak/ui/CardRequests.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/FileTextureCache.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

Seg gwKey(const char* text) { return Seg(keys::intern(text)); }

struct GwKeys {
  KeyId cells = keys::intern("cells");
  KeyId row = keys::intern("row");
  KeyId column = keys::intern("column");
  KeyId previewId = keys::intern("previewId");
  KeyId next = keys::intern("next");
  KeyId ready = keys::intern("ready");
  KeyId mix = keys::intern("mix");
  KeyId autopilot = keys::intern("autopilot");
  KeyId nextColumn = keys::intern("nextColumn");
  KeyId progress = keys::intern("progress");
  KeyId grid = keys::intern("grid");
  KeyId cardsKey = keys::intern("cards");
  KeyId compositor = keys::intern("compositor");
  KeyId decks = keys::intern("decks");
  KeyId active = keys::intern("active");
  KeyId rows = keys::intern("rows");
  KeyId columns = keys::intern("columns");
};
const GwKeys& gwKeys() {
  static const GwKeys k;
  return k;
}

int gwRounded(const Property* p, int fallback) {
  return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : fallback;
}


// Texts rebuilt every frame keep their storage.
struct GwScratch {
  std::string a, c;
};
GwScratch& gwScratch() {
  static GwScratch s;
  return s;
}

bool gwClick(const char* id, float w, float h) {
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(w, 1.f), std::max(h, 1.f)));
  const float threshold = ImGui::GetIO().MouseDragThreshold;
  return clicked && ImGui::GetIO().MouseDragMaxDistanceSqr[0] < threshold * threshold;
}

bool gwNoDrag() { return !ImGui::IsMouseDragging(ImGuiMouseButton_Left); }

// The pad paths a grid item learns onto, built once per deck.
struct GwPadPaths {
  std::array<Path, 64> cellTrigger, cellPreview;  // pad row * 8 + pad column
  std::array<Path, 8> columnTrigger, rowClear;
  Path rowOffset, columnOffset;
};
const GwPadPaths& gwPadPaths(int deck) {
  static const std::array<GwPadPaths, 8> table = [] {
    std::array<GwPadPaths, 8> t;
    for (int d = 0; d < 8; ++d) {
      const std::string base = "compositor/decks/" + std::to_string(d) + "/cards/grid/";
      GwPadPaths& p = t[std::size_t(d)];
      for (int i = 0; i < 64; ++i) {
        const std::string cell = base + "cells/" + std::to_string(i / 8) + "/" + std::to_string(i % 8) + "/";
        p.cellTrigger[std::size_t(i)] = paths::parse(cell + "trigger");
        p.cellPreview[std::size_t(i)] = paths::parse(cell + "preview");
      }
      for (int k = 0; k < 8; ++k) p.columnTrigger[std::size_t(k)] = paths::parse(base + "columns/" + std::to_string(k) + "/trigger");
      for (int r = 0; r < 8; ++r) p.rowClear[std::size_t(r)] = paths::parse(base + "rows/" + std::to_string(r) + "/clear");
      p.rowOffset = paths::parse(base + "rowOffset");
      p.columnOffset = paths::parse(base + "columnOffset");
    }
    return t;
  }();
  return table[std::size_t(deck & 7)];
}

// A learnable item's overlay: before the item, and after it with its flash.
void gwLearnBefore(PanelCtx& ctx, const Path* target) {
  if (target && ctx.controls) allowOverlay(*ctx.controls);
}
void gwLearnAfter(PanelCtx& ctx, const Path* target) {
  if (!target || !ctx.controls) return;
  mapOverlay(*ctx.controls, *ctx.ui.ui, *target);
  // The pads have no property to flash (the overlay just read the path).
  if (!ctx.controls->knownMissing(ctx.ui.ui->tree(), *target)) ctx.controls->flash.draw(*ctx.ui.ui, *target);
}

constexpr const char* kGwOutsidePads =
    "Map mode: outside the pad window \xE2\x80\x94 nothing to learn here, and a click sends nothing to air.\nScroll "
    "the pad window (its left / right / up / down pads) to learn these cells.";

constexpr ImU32 kGwAccent = IM_COL32(120, 190, 255, 255);
constexpr ImU32 kGwOnAir = IM_COL32(235, 45, 45, 255);
constexpr ImU32 kGwLight = IM_COL32(228, 228, 231, 255);
// A 16:9 picture file shown in a 16:7 cell: its middle rows. The files'
// textures are bottom-up, so the top of the crop is the larger v.
constexpr float kGwPictureV0 = 0.21875f, kGwPictureV1 = 0.78125f;

}  // namespace

// ---- Readers ----

bool GridPreviewState::onAirOnRow(int slot, int column) const {
  return slot >= 0 && slot < 16 && column >= 0 && onAir[std::size_t(slot)] == column;
}
bool GridPreviewState::inPreviewBank(int slot, int column) const {
  return previewSide && slot >= 0 && slot < 16 && column >= 0 && preview[std::size_t(slot)] == column;
}
bool GridPreviewState::previewed(int slot, int column) const {
  return (column >= 0 && column == cellColumn && slot == cellRow) || (column >= 0 && column == this->column);
}

GridPreviewState gridPreviewState(const StateTree& tree, int deck) {
  GridPreviewState s;
  s.onAir.fill(-1);
  s.preview.fill(-1);
  s.next.fill(-1);
  if (deck < 0 || deck > 7) return s;
  const GwKeys& k = gwKeys();
  s.previewSide = schema::hasPreviewSide(tree, deck);
  s.cellRow = gwRounded(trailProp(tree, schema::cardsPreviewCellKeyPath(deck, Seg(k.row))), -1);
  s.cellColumn = gwRounded(trailProp(tree, schema::cardsPreviewCellKeyPath(deck, Seg(k.column))), -1);
  if (s.cellColumn < 0) s.column = gwRounded(trailProp(tree, schema::cardsKeyPath(deck, Seg(k.previewId))), -1);
  for (int r = 0; r < 16; ++r) {
    const std::size_t i = std::size_t(r);
    s.onAir[i] = gwRounded(trailProp(tree, schema::slotColumnPath(deck * 16 + r)), -1);
    if (s.previewSide) s.preview[i] = gwRounded(trailProp(tree, schema::slotColumnPath(128 + deck * 16 + r)), -1);
    const StateNode* row = trailNode(tree, schema::cardsRowPath(deck, r));
    if (!row) continue;
    s.next[i] = gwRounded(row->prop(k.next), -1);
    const Property* ready = row->prop(k.ready);
    s.ready[i] = ready && ready->fval >= 0.5f;
    const Property* mix = row->prop(k.mix);
    s.mix[i] = mix && std::isfinite(mix->fval) ? std::clamp(mix->fval, 0.f, 1.f) : 0.f;
  }
  return s;
}

const schema::CellRow* GridColumnEntry::cellOf(int slot) const {
  for (const schema::CellRow& c : cells)
    if (c.row == slot) return &c;
  return nullptr;
}

void refreshColumnCache(const StateTree& tree, int deck, const std::vector<CardStripEntry>& columns,
                        GridColumnCache& cache) {
  for (auto& [id, e] : cache) e.seen = false;
  const StateNode* list = deck >= 0 && deck <= 7 ? tree.findNode(schema::cardsListPath(deck)) : nullptr;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const StateNode* card = list ? list->child(keys::index(int(i))) : nullptr;
    const Property* p = card ? card->prop(gwKeys().cells) : nullptr;
    const std::string_view text = p ? std::string_view(p->sval) : std::string_view();
    GridColumnEntry& e = cache[columns[i].id];
    e.seen = true;
    if (e.text == text && (!e.cells.empty() || text.empty())) continue;
    e.text.assign(text);
    e.cells = schema::parseCellsText(text);
    std::sort(e.cells.begin(), e.cells.end(),
              [](const schema::CellRow& a, const schema::CellRow& b) { return a.row < b.row; });
  }
  std::erase_if(cache, [](const auto& kv) { return !kv.second.seen; });
}

void gridBannerText(const GridPreviewState& preview, const schema::GridAxes& axes, const GridColumnCache& cache,
                    const std::vector<CardStripEntry>& columns, std::string& out) {
  out.clear();
  char number[16];
  if (preview.cellColumn >= 0) {
    const int slot = preview.cellRow;
    const int index = axes.rowOf(slot);
    std::snprintf(number, sizeof number, "%d", index >= 0 ? int(axes.rows.size()) - index : slot + 1);
    std::string_view name;
    if (const auto it = cache.find(preview.cellColumn); it != cache.end())
      if (const schema::CellRow* c = it->second.cellOf(slot)) name = c->label;
    if (!name.empty()) out.append("Previewing cell \xE2\x80\x9C").append(name).append("\xE2\x80\x9D on Layer ");
    else out.append("Previewing an empty cell on Layer ");
    out.append(number).append(" \xE2\x80\x94 Take, or click its picture");
    return;
  }
  if (preview.column >= 0) {
    std::string_view name;
    for (const CardStripEntry& e : columns)
      if (e.id == preview.column) name = e.name;
    out.append("Previewing column \xE2\x80\x9C").append(name).append("\xE2\x80\x9D \xE2\x80\x94 Take to go on air");
  }
}

GridSplit gridSplit(float usable, float s, float spacing, int columns, float stored) {
  GridSplit g;
  g.cell = std::clamp(0.085f * usable, 72.f * s, 120.f * s);
  const float pitch = g.cell + spacing;
  const float natural = float(columns + 1) * pitch + 14.f * s;
  const float m = std::min(usable, 400.f * s);
  const float M = std::max(usable - 160.f * s - 14.f * s, m);
  g.rows = stored > 0.f ? std::clamp(stored * s, m, M) : std::max({usable - natural, 0.6f * usable, m});
  return g;
}

bool parseGridPadPath(PathView path, GridPadAddress& out) {
  const GwKeys& k = gwKeys();
  out = GridPadAddress{};
  std::size_t at = 0;
  if (path.size() >= 4 && path[0].key == k.compositor && path[1].key == k.active && path[2].key == k.cardsKey &&
      path[3].key == k.grid) {
    out.deck = -1;
    at = 4;
  } else if (path.size() >= 5 && path[0].key == k.compositor && path[1].key == k.decks && path[3].key == k.cardsKey &&
             path[4].key == k.grid) {
    const int n = keys::indexOf(path[2].key);
    if (n < 0 || n > 7) return false;
    out.deck = n;
    at = 5;
  } else {
    return false;
  }
  const std::size_t rest = path.size() - at;
  const auto padIndex = [&](std::size_t i) {
    const int n = keys::indexOf(path[i].key);
    return n >= 0 && n <= 7 ? n : -1;
  };
  if (rest == 1) {
    out.kind = 4;
    out.key = path[at].key;
    return true;
  }
  const KeyId head = rest >= 2 ? path[at].key : 0;
  if (head == k.cells && (rest == 3 || rest == 4)) {
    const int i = padIndex(at + 1), j = padIndex(at + 2);
    if (i < 0 || j < 0) return false;
    out.kind = 1;
    out.padRow = i;
    out.padColumn = j;
    if (rest == 4) out.key = path[at + 3].key;
    return true;
  }
  if ((head == k.columns || head == k.rows) && (rest == 2 || rest == 3)) {
    const int i = padIndex(at + 1);
    if (i < 0) return false;
    out.kind = head == k.columns ? 2 : 3;
    (head == k.columns ? out.padColumn : out.padRow) = i;
    if (rest == 3) out.key = path[at + 2].key;
    return true;
  }
  out = GridPadAddress{};
  return false;
}

std::string cellPicturePath(std::string_view configFolder, std::string_view show, int deck, int column, int row) {
  std::string out;
  appendShowPicturePath(out, configFolder, show, deck, column, row);
  return out;
}

bool nameIsClipped(std::string_view name, float width) {
  std::string& out = gwScratch().c;
  return fitTextInto(name, width - 6.f * scale(), out);
}

void drawBandName(ImDrawList* list, float x0, float y0, float x1, float y1, std::string_view name,
                  std::uint32_t colour) {
  static FitMemo memo;
  drawBandName(list, x0, y0, x1, y1, name, colour, memo);
}

void drawBandName(ImDrawList* list, float x0, float y0, float x1, float y1, std::string_view name,
                  std::uint32_t colour, FitMemo& memo) {
  const float s = scale();
  drawFittedText(list, ImVec2(x0 + 3.f * s, y0 + (y1 - y0 - ImGui::GetFontSize()) * 0.5f), x1 - 3.f * s, colour, name,
                 FittedTextStyle{}, memo);
}

void drawNextMarker(ImDrawList* list, float right, float bottom, float width) {
  const float s = scale();
  const float R = std::max(0.06f * width, 5.f * s);
  const ImVec2 c(right - R - 4.f * s, bottom - R - 4.f * s);
  list->AddCircleFilled(c, R, IM_COL32(0, 0, 0, 170));
  list->AddTriangleFilled(ImVec2(c.x + 0.6f * R, c.y), ImVec2(c.x - 0.36f * R, c.y - 0.6f * R),
                          ImVec2(c.x - 0.36f * R, c.y + 0.6f * R), IM_COL32(255, 220, 60, 255));
}

const Path& gridRowsWidthPath(int deck) {
  static const std::array<Path, 8> table = [] {
    std::array<Path, 8> t;
    for (int d = 0; d < 8; ++d) t[std::size_t(d)] = paths::parse("ui/deckCards/" + std::to_string(d) + "/gridRowsW");
    return t;
  }();
  return table[std::size_t(std::clamp(deck, 0, 7))];
}

namespace {

// Each band's name fitting, per deck, column and row (row -1: the column's header).
FitMemo& gwBandMemo(int deck, int column, int row) {
  static std::unordered_map<std::uint64_t, FitMemo> memos;
  const std::uint64_t key = (std::uint64_t(std::uint32_t(deck & 7)) << 40) | (std::uint64_t(std::uint32_t(column)) << 8) |
                            std::uint64_t(std::uint8_t(row + 1));
  return memos[key];
}

// ".../autopilot/enabled" of each layer slot's row, found once.
const Path& gwRowPilotEnabled(int slot) {
  static const std::array<const Path*, 256> table = [] {
    std::array<const Path*, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = &schema::rowPilotKeyPath(i, "enabled");
    return t;
  }();
  if (slot < 0 || slot >= 256) return schema::rowPilotKeyPath(slot, "enabled");
  return *table[std::size_t(slot)];
}

}  // namespace

std::uint64_t gridPadOffset(PanelCtx& ctx, int deck, const schema::GridAxes& axes) {
  UiTree& tree = *ctx.ui.ui;
  const GwPadPaths& p = gwPadPaths(deck);
  schema::GridOffset o{gwRounded(tree.tree().findProp(p.rowOffset), 0), gwRounded(tree.tree().findProp(p.columnOffset), 0)};
  if (ctx.controls) {
    drivenInt(*ctx.controls, tree, p.rowOffset, o.rowOffset);
    drivenInt(*ctx.controls, tree, p.columnOffset, o.columnOffset);
  }
  o = axes.clampOffset(o);
  return std::uint64_t(std::uint32_t(o.rowOffset)) | (std::uint64_t(std::uint32_t(o.columnOffset)) << 32);
}

bool gridPadsMapped(PanelCtx& ctx, int deck) {
  if (!ctx.controls || !ctx.controls->frame.mapsByTarget) return false;
  const Property* active = ctx.ui.ui->tree().findProp(schema::activeDeckPath());
  const bool isActive = gwRounded(active, -1) == deck;
  GridPadAddress a;
  for (const auto& [target, maps] : *ctx.controls->frame.mapsByTarget)
    if (!maps.empty() && parseGridPadPath(PathId::entry(target).segs, a) && (a.deck == deck || (a.deck < 0 && isActive)))
      return true;
  return false;
}

// ---- The row autopilot ----

bool DeckPanel::isRowAutopilotOn(PanelCtx& ctx, int deck, int row) {
  if (deck < 0 || deck > 7 || row < 0 || row > 15) return false;
  const Path& enabled = gwRowPilotEnabled(deck * 16 + row);
  if (!trailProp(ctx.ui.ui->tree(), enabled)) return false;
  return pilotValue(ctx, enabled) >= 0.5f;
}

void DeckPanel::rowAutoButton(PanelCtx& ctx, int deck, int slot) {
  UiTree& tree = *ctx.ui.ui;
  const int row = slot % 16;
  const Path& enabled = gwRowPilotEnabled(slot);
  ControlCtx* cc = ctx.controls;
  static const BindState kNoBind;
  // The bind state's read of the property serves: no second walk for it.
  const BindState& bs = cc ? bindStateFor(*cc, tree, enabled) : kNoBind;
  const Property* prop = cc ? bs.own : trailProp(tree.tree(), enabled);
  if (!prop) return;
  // pilotValue from what is already read: the driven value, else the property's own.
  const float value = bs.driven && bs.hasValue ? bs.value : std::isfinite(prop->fval) ? prop->fval : 0.f;
  const bool on = value >= 0.5f;
  const bool bound = std::any_of(prop->binds.begin(), prop->binds.end(), [](PathId b) { return bool(b); });
  if (on && !bound) ImGui::PushStyleColor(ImGuiCol_Button, kGwAccent);
  beginDrivenStyle(bs);
  if (cc) allowOverlay(*cc);
  const bool clicked = ImGui::SmallButton("Auto##rowauto");
  endDrivenStyle(bs);
  if (on && !bound) ImGui::PopStyleColor();
  if (probing()) probe("grid" + std::to_string(deck) + "/row" + std::to_string(row) + "/auto");
  if (clicked && !ctx.probe && !bs.driven) tree.setFloat(enabled, on ? 0.f : 1.f);
  if (ImGui::IsItemHovered() && !(cc && overlayActive(*cc)))
    ImGui::SetTooltip("%s", on ? "Row autopilot: on \xE2\x80\x94 this row steps through its cells by itself.\nClick to "
                                 "stop. Its settings: the row's menu \xE2\x96\xB8 Autopilot.\nMap mode: click, then "
                                 "move a control to learn it."
                               : "Row autopilot: off \xE2\x80\x94 click and this row steps through its cells by "
                                 "itself.\nIts settings: the row's menu \xE2\x96\xB8 Autopilot. Map mode: click, then "
                                 "move a control to learn it.");
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  if (cc) mapOverlay(*cc, tree, enabled);
  if (cc && beginItemMenu("##rowautobind")) {
    controlMenu(*cc, tree, enabled, bs);
    ImGui::EndPopup();
  }
  if (!on) return;
  const StateNode* status = trailNode(tree.tree(), schema::cardsRowPath(deck, row));
  status = status ? status->child(gwKeys().autopilot) : nullptr;
  const Property* progress = status ? status->prop(gwKeys().progress) : nullptr;
  const float f = progress && std::isfinite(progress->fval) ? std::clamp(progress->fval, 0.f, 1.f) : 0.f;
  const float h = std::max(2.f * scale(), 2.f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(lo.x, hi.y + 1.f), ImVec2(hi.x, hi.y + 1.f + h), IM_COL32(120, 190, 255, 60));
  dl->AddRectFilled(ImVec2(lo.x, hi.y + 1.f), ImVec2(lo.x + (hi.x - lo.x) * f, hi.y + 1.f + h), kGwAccent);
}

// ---- Deleting cells ----

int DeckPanel::filledCellCount(int deck, const std::vector<schema::GridCellRef>& cells) const {
  const GridColumnCache& cache = grid_[std::size_t(deck & 7)].columns;
  int n = 0;
  for (const schema::GridCellRef& c : cells)
    if (const auto it = cache.find(c.column); it != cache.end() && it->second.cellOf(c.slot)) ++n;
  return n;
}

void DeckPanel::requestGridDelete(UiTree& tree, int deck, const std::vector<schema::GridCellRef>& cells, bool probe) {
  GridSelection filled;
  const GridColumnCache& cache = grid_[std::size_t(deck & 7)].columns;
  for (const schema::GridCellRef& c : cells)
    if (const auto it = cache.find(c.column); it != cache.end() && it->second.cellOf(c.slot)) filled.cells.push_back(c);
  if (filled.cells.empty()) return;
  const std::string text = gridSelectionText(filled);
  if (filled.cells.size() == 1) {
    fireCellDelete(tree, deck, text);
    return;
  }
  int playing = 0;
  for (const schema::GridCellRef& c : filled.cells)
    if (c.slot >= 0 && c.slot < 16 &&
        gwRounded(tree.tree().findProp(schema::slotColumnPath(deck * 16 + c.slot)), -1) == c.column)
      ++playing;
  gridDelete_.cells = text;
  gridDelete_.count = int(filled.cells.size());
  gridDelete_.playing = playing;
  gridDelete_.probe = probe;
  gridDelete_.modal.request(deck);
}

void DeckPanel::gridDeletePrompt(UiTree& tree, int deck, bool probe) {
  GridDeleteDialog& g = gridDelete_;
  if (g.modal.target != deck || g.probe != probe || !(g.modal.openRequest || g.modal.isOpen)) return;
  ConfirmModal::Options o;
  o.okLabel = "Delete";
  o.cancelLabel = "Cancel";
  o.width = 120.f;
  const int r = g.modal.draw(
      "Delete cells?",
      [&] {
        ImGui::Text("Delete %s?", cellsLabel(g.count).c_str());
        if (g.playing > 0)
          ImGui::Text("%d of them %s playing \xE2\x80\x94 %s.", g.playing, g.playing == 1 ? "is" : "are",
                      g.playing == 1 ? "its row fades out" : "their rows fade out");
        ImGui::TextUnformatted("Cell changes cannot be undone.");
      },
      o);
  if (r == ConfirmModal::confirmed) fireCellDelete(tree, deck, g.cells);
}

// ---- The keys ----

void DeckPanel::gridKeys(PanelCtx& ctx, const Frame& frame, int deck, const schema::GridAxes& axes) {
  if (ctx.probe || frame.selection.kind == 4) return;
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) || ImGui::GetIO().WantTextInput) return;
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  const ImGuiIO& io = ImGui::GetIO();
  GridSelection& sel = gridState(deck).selection;
  const auto pressed = [](ImGuiKey key, bool repeat) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); };
  if (!io.KeyCtrl && !io.KeyAlt && !io.KeySuper) {
    // The grid owns the arrows and Enter: keyboard navigation must not move on
    // them, nor Enter open the focused item for typing beside the Take.
    static constexpr ImGuiKey kClaimed[] = {ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_LeftArrow,
                                            ImGuiKey_RightArrow, ImGuiKey_Enter, ImGuiKey_KeyPadEnter};
    for (ImGuiKey key : kClaimed)
      if (pressed(key, true)) {
        ImGui::NavMoveRequestCancel();
        GImGui->NavActivateInputId = 0;
        break;
      }
    if (!axes.rows.empty() && !axes.columns.empty()) {
      static constexpr struct {
        ImGuiKey key;
        int rowStep, columnStep;
      } kSteps[] = {{ImGuiKey_UpArrow, -1, 0}, {ImGuiKey_DownArrow, 1, 0}, {ImGuiKey_LeftArrow, 0, -1},
                    {ImGuiKey_RightArrow, 0, 1}};
      for (const auto& step : kSteps) {
        if (!pressed(step.key, true)) continue;
        if (io.KeyShift) {
          sel = gridExtendBy(sel, axes, step.rowStep, step.columnStep);
        } else {
          GridSelection moved = gridMoveBy(sel, axes, step.rowStep, step.columnStep);
          const bool changed = !(moved == sel);
          sel = std::move(moved);
          if (changed && sel.cells.size() == 1) fireCellPreview(tree, deck, sel.cells[0].slot, sel.cells[0].column);
        }
        return;
      }
    }
    if (!io.KeyShift && (pressed(ImGuiKey_Enter, false) || pressed(ImGuiKey_KeyPadEnter, false))) {
      const GridTakeState take = gridTakeState(st, deck);
      const Path& trigger = deckTakePath(deck);
      if ((take.cellPreviewed || take.columnPreviewed) && st.findProp(trigger)) tree.fire(trigger);
      else postDeckNotice(deck, "Take: preview a cell or a column first (click its name).");
      return;
    }
  }
  if (!io.KeyCtrl) {
    if (pressed(ImGuiKey_Escape, false)) {
      const GwKeys& k = gwKeys();
      const int column = gwRounded(st.findProp(schema::cardsPreviewCellKeyPath(deck, Seg(k.column))), -1);
      if (column >= 0)
        fireCellPreview(tree, deck,
                        std::max(0, gwRounded(st.findProp(schema::cardsPreviewCellKeyPath(deck, Seg(k.row))), 0)), -1);
      sel = GridSelection{};
    } else if ((pressed(ImGuiKey_Delete, false) || pressed(ImGuiKey_Backspace, false)) && !sel.cells.empty()) {
      requestGridDelete(tree, deck, sel.cells, false);
    }
    return;
  }
  if (pressed(ImGuiKey_A, false)) {
    sel = gridSelectAll(axes);
  } else if (pressed(ImGuiKey_C, false)) {
    if (!sel.cells.empty()) fireCellCopy(tree, deck, gridSelectionText(sel));
  } else if (pressed(ImGuiKey_X, false)) {
    if (!sel.cells.empty() && filledCellCount(deck, sel.cells) > 0) {
      const std::string text = gridSelectionText(sel);
      fireCellCopy(tree, deck, text);
      fireCellDelete(tree, deck, text);
    }
  } else if (pressed(ImGuiKey_V, false)) {
    const schema::GridCellRef at = gridTopLeft(sel, axes);
    const std::string refusal = cellsPasteRefusal(readClipboard(tree));
    if (at.slot < 0 || at.column < 0) postDeckNotice(deck, "Paste refused: select the cell to paste at first.");
    else if (!refusal.empty()) postDeckNotice(deck, "Paste refused: " + refusal);
    else fireCellPaste(tree, deck, at.slot, at.column);
  }
}

// ---- The rows area ----

void DeckPanel::gridRowMenu(PanelCtx& ctx, int deck, int slot, int number, const schema::GridAxes& axes, int count) {
  if (!ImGui::BeginPopup("##layermenu")) return;
  UiTree& tree = *ctx.ui.ui;
  const int layer = deck * 16 + slot;
  const bool hasColumns = !axes.columns.empty();
  if (ImGui::MenuItem("Clear row")) fireRowClear(tree, deck, slot);
  if (ImGui::MenuItem("Select row", nullptr, false, hasColumns)) gridState(deck).selection = gridSelectRow(axes, slot);
  if (ImGui::MenuItem("Copy row", nullptr, false, hasColumns))
    fireCellCopy(tree, deck, gridSelectionText(gridSelectRow(axes, slot)));
  const ClipboardView clip = readClipboard(tree);
  std::string refusal = cellsPasteRefusal(clip);
  if (refusal.empty() && !hasColumns) refusal = "The deck has no column to paste into.";
  const std::string label = cellsPasteLabel(clip, "Paste row");
  if (ImGui::MenuItem(label.c_str(), nullptr, false, refusal.empty())) fireCellPaste(tree, deck, slot, -1);
  if (!refusal.empty()) refusalTooltip(refusal);
  if (ImGui::BeginMenu("Transition")) {
    const StateTree& st = tree.tree();
    const Path& transitionPath = schema::slotKeyPath(layer, keys::transition());
    const Property* transition = st.findProp(transitionPath);
    const int current = gwRounded(transition, 0);
    static constexpr const char* kItems[3] = {"Deck default", "Cut", "Crossfade"};
    for (int i = 0; i < 3; ++i) {
      if (ImGui::MenuItem(kItems[i], nullptr, i == current) && i != current && transition)
        tree.setFloat(transitionPath, float(i));
      if (probing()) probe(std::string("gridrow/transition") + char('0' + i));
    }
    const Path& fadePath = schema::slotKeyPath(layer, keys::fadeSec());
    if (const Property* fade = st.findProp(fadePath)) {
      ImGui::Separator();
      const bool deckFade = fade->fval < 0.f;
      if (ImGui::MenuItem("Deck's fade time", nullptr, deckFade) && !deckFade) tree.setFloat(fadePath, -1.f);
      if (probing()) probe("gridrow/deckFade");
      float v = fade->fval >= 0.f ? fade->fval : 1.f;
      ImGui::SetNextItemWidth(140.f * scale());
      if (ImGui::SliderFloat("##rowfade", &v, 0.f, 10.f, "fade %.2f s")) tree.setFloat(fadePath, v);
    }
    ImGui::EndMenu();
  }
  if (probing()) probe("gridrow/transition");
  if (ImGui::BeginMenu("Autopilot")) {
    autopilotSettings(ctx, AutopilotTarget{deck, layer, "Layer " + std::to_string(number)});
    ImGui::EndMenu();
  }
  ImGui::Separator();
  const bool remove = ImGui::MenuItem("Remove layer", nullptr, false, count > 1);
  if (count <= 1 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("A deck's last layer cannot be removed.");
  if (remove) {
    const StateTree& st = tree.tree();
    const auto loaded = [&](int target) {
      const Property* p = st.findProp(schema::generatorPluginPath(target));
      return p && !p->sval.empty();
    };
    if (loaded(2 * layer) || loaded(2 * layer + 1)) removeLayer_.request(layer);
    else fireLayerRemove(tree, layer);
  }
  ImGui::EndPopup();
}

void DeckPanel::gridRowHeader(PanelCtx& ctx, int deck, int slot, int number, const schema::GridAxes& axes,
                              int count) {
  UiTree& tree = *ctx.ui.ui;
  ImGui::AlignTextToFramePadding();
  ImGui::Text("Layer %d", number);
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ctx.probe) gridState(deck).selection = gridSelectRow(axes, slot);
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    ImGui::OpenPopup("##layermenu");
    itemMenuOpened_ = true;
  }
  if (probing()) probe("grid" + std::to_string(deck) + "/row" + std::to_string(slot) + "/title");
  gridRowMenu(ctx, deck, slot, number, axes, count);
  ImGui::SameLine();
  const bool mapping = ctx.controls && overlayActive(*ctx.controls);
  // Inside the pad window the button stands for its pad row's "clear" key, which map mode learns.
  const int padRow = axes.rowOf(slot) - int(std::int32_t(gridPadOffset(ctx, deck, axes) & 0xffffffffu));
  const Path* padKey = padRow >= 0 && padRow < 8 ? &gwPadPaths(deck).rowClear[std::size_t(padRow)] : nullptr;
  gwLearnBefore(ctx, padKey);
  const bool clear = ImGui::SmallButton("Clear##rowclear");
  if (probing()) probe("grid" + std::to_string(deck) + "/row" + std::to_string(slot) + "/clear");
  if (clear && !mapping && !ctx.probe) fireRowClear(tree, deck, slot);
  if (ImGui::IsItemHovered() && !(padKey && mapping))
    ImGui::SetTooltip("%s", mapping ? "Map mode: outside the pad window \xE2\x80\x94 nothing to learn here, and a "
                                      "click clears nothing."
                                    : "Clear the row: nothing plays on it (its transition fades it out).");
  gwLearnAfter(ctx, padKey);
  ImGui::SameLine();
  rowAutoButton(ctx, deck, deck * 16 + slot);
}

void DeckPanel::gridRows(PanelCtx& ctx, const Frame& frame, int deck, float width,
                         const std::array<bool, 16>& previewFlags, GridRowReport& report) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  const float s = scale();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float sp = style.ItemSpacing.x;
  const schema::GridAxes& axes = gridState(deck).axes;
  const int count = int(axes.rows.size());
  report = GridRowReport{};
  report.start = ImGui::GetCursorScreenPos().y;

  // Header line.
  if (ImGui::SmallButton("Options")) ImGui::OpenPopup("##deckmenu");
  if (probing()) probe("deck" + std::to_string(deck) + "/options");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Deck options (also: right-click the background).");
  ImGui::SameLine();
  deckResolutionLabel(tree, deck);
  deckPassesReadout(tree, deck);
  if (count < 16) {
    ImGui::SameLine();
    const bool add = ImGui::SmallButton("+ Add layer");
    if (probing()) probe("deck" + std::to_string(deck) + "/addLayer");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add a row on top of this deck (%d of %d used).", count, 16);
    if (add && !ctx.probe) fireLayerAdd(tree, deck, 0);
  }

  // Cell sizes from the width given.
  // Content cell, whole-layer cell (0.8 of it), the FX rack (0.45 of it) while racks are on, the palette strip and the fader.
  const bool fxOn = schema::deckFxOn(st, deck);
  // Two faders: the content target's own and the layer's.
  const float cw = std::clamp((width - 36.f * s - fieldWidth() - (fxOn ? 5.f : 4.f) * sp) / (fxOn ? 2.25f : 1.8f),
                              48.f * s, 320.f * s);
  const float ch = cw * 9.f / 16.f;
  const float lw = 0.8f * cw, lh = lw * 9.f / 16.f;
  const float fxW = 0.45f * cw;
  const float left = std::max(96.f * s, cw + sp);

  // The master strip with Take (its panel holds the deck's Auto button) and the autopilot's status.
  masterStrip(ctx, frame, deck, 0, left, fxOn ? fxW : 0.f, lh, lw, lh, true);
  const EffectStackView stacks{&ctx, frame.report, frame.selection, &paletteStill_};

  static const Seg opacityKey = gwKey("opacity");
  float right = 0.f;
  // The header's right part aligns to the whole-layer cells, as in a Layers deck; stack positions count from the bottom.
  const float previewX = cw + sp;
  const float rightWidth = 18.f * s + (fxOn ? fxW + sp : 0.f) + lw + sp + fieldWidth() + sp;
  OntoStack onto(st, deck, 0);
  const std::array<bool, 16> pairs = ontoPairTops(onto.current());
  std::array<int, 16> rows{};
  std::array<float, 16> tops{}, bottoms{};
  for (int i = 0; i < count && i < 16; ++i) rows[std::size_t(count - 1 - i)] = deck * 16 + axes.rows[std::size_t(i)];
  for (int i = 0; i < count; ++i) {
    const int slot = axes.rows[std::size_t(i)];
    const int layer = deck * 16 + slot;
    const int position = count - 1 - i;
    const bool previewing = previewFlags[std::size_t(slot & 15)] && schema::hasPreviewSide(st, deck);
    ImGui::PushID(slot);
    if (i == 0) report.firstRow = ImGui::GetCursorScreenPos().y;
    const float rowX = ImGui::GetCursorScreenPos().x;
    layerHeader(ctx, deck, layer, position, rows.data(), count, previewX, rightWidth,
                position < 16 && pairs[std::size_t(position)], onto);
    // The content cell: the preview bank's while this row previews a cell.
    const int shown = previewing ? 128 + layer : layer;
    const int target = 2 * shown;
    const ImVec2 cellMin = ImGui::GetCursorScreenPos();
    slotCell(*this, ctx, frame, target, cw, ch);
    {
      const char* badge = previewing ? "Preview" : "On air";
      const ImVec2 ts = ImGui::CalcTextSize(badge);
      const ImVec2 at(cellMin.x + 3.f * s, cellMin.y + ImGui::GetFontSize() + 9.f * s);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(at, ImVec2(at.x + ts.x + 8.f * s, at.y + ts.y + 4.f * s),
                        previewing ? IM_COL32(120, 190, 255, 0xAA) : IM_COL32(0, 0, 0, 0xA0), 3.f * s);
      dl->AddText(ImVec2(at.x + 4.f * s, at.y + 2.f * s), palette::text, badge);
    }
    report.rows[std::size_t(i)] = GridRowReport::Row{slot, cellMin.y, cellMin.y + ch};
    ImGui::SameLine();
    // The whole-layer cell and the fader always belong to the main layer.
    const ImVec2 layerMin = ImGui::GetCursorScreenPos();
    if (position < 16) {
      tops[std::size_t(position)] = layerMin.y;
      bottoms[std::size_t(position)] = layerMin.y + lh;
    }
    if (layerCell(ctx, frame, layer, lw, lh)) {
      const GwKeys& k = gwKeys();
      if (gwRounded(st.findProp(schema::cardsPreviewCellKeyPath(deck, Seg(k.column))), -1) >= 0)
        fireCellPreview(tree, deck,
                        std::max(0, gwRounded(st.findProp(schema::cardsPreviewCellKeyPath(deck, Seg(k.row))), 0)), -1);
      gridState(deck).selection = GridSelection{};
    }
    ImGui::SameLine();
    if (fxOn) {
      fxRack(ctx, FxRackRef{layer, deck, 0}, frame.selection, fxW, lh);
      ImGui::SameLine();
    }
    TreePaletteStills stills = paletteStills(ctx);
    paletteRowDefault(tree, *ctx.controls, layerPaletteKeys(layer), lh, &stills);
    ImGui::SameLine();
    opacityFader(ctx, schema::slotKeyPath(layer, opacityKey), "##layerop", 18.f * s, lh);
    if (probing()) probe("layer/" + std::to_string(layer) + "/opacity");
    right = std::max(right, ImGui::GetItemRectMax().x);
    // The content's and the whole layer's effect stacks under their cells.
    const float stackY = ImGui::GetCursorScreenPos().y;
    const float tallest = std::max(stacks.draw(3 * layer, cellMin.x, stackY, cw),
                                   stacks.draw(3 * layer + 2, layerMin.x, stackY, lw));
    if (tallest > 0.f) {
      ImGui::SetCursorScreenPos(ImVec2(rowX, stackY + tallest));
      ImGui::Dummy(ImVec2(0.f, 0.f));
    }
    ImGui::PopID();
  }
  ontoPairBrackets(pairs, count, tops.data(), bottoms.data(), right + 3.f * s);
  report.count = count;
  report.right = right + 14.f * s;
  report.bottom = ImGui::GetCursorScreenPos().y;
  if (count == 0) report.firstRow = report.bottom;
}

// ---- The grid table ----

void DeckPanel::gridColumnHeader(PanelCtx& ctx, int deck, int j, const CardStripEntry& e, float x, float y, float c,
                                 float ph, float bh, const GridPreviewState& pv, bool locked, bool takeInFlight,
                                 bool mapMode, int nextColumn, int padColumn) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  const float s = scale();
  const float rho = 3.f * s;
  const ImGuiIO& io = ImGui::GetIO();
  const bool modifier = io.KeyShift || io.KeyCtrl || io.KeySuper;
  const int columns = int(gridCards_.size());
  const bool previewing = e.previewing || pv.column == e.id;
  const Path* picTarget = padColumn >= 0 ? &gwPadPaths(deck).columnTrigger[std::size_t(padColumn)] : nullptr;
  const Path* bandTarget = j < 32 ? &paths::deckCardPadSelect(deck, j) : nullptr;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  gwLearnBefore(ctx, picTarget);
  const bool picClick = gwClick("##hpic", c, ph);
  const bool picHovered = ImGui::IsItemHovered();
  if (probing()) probe("grid" + std::to_string(deck) + "/col" + std::to_string(j) + "/pic");
  if (picClick && !locked && !modifier && !mapMode && !ctx.probe) fireCardTrigger(tree, deck, e.id);
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    ImGui::OpenPopup("##colmenu");
    itemMenuOpened_ = true;
  }
  cardDropTarget(tree, deck, j, columns);
  if (picHovered && gwNoDrag()) {
    if (picTarget && mapMode)
      ImGui::SetTooltip("Map mode: click to learn the pad window's column %d \xE2\x80\x94 a learned button puts the "
                        "column under it on air.",
                        padColumn + 1);
    else if (mapMode)
      ImGui::SetTooltip("%s", kGwOutsidePads);
    else
      ImGui::SetTooltip("Column %d \xC2\xB7 %s\nClick the picture: every row to this column, on air (again: restart "
                        "it).\nClick the name: preview it.",
                        j + 1, e.name.c_str());
  }
  gwLearnAfter(ctx, picTarget);
  ImGui::SetCursorScreenPos(ImVec2(x, y + ph));
  gwLearnBefore(ctx, bandTarget);
  const bool bandClick = gwClick("##hband", c, bh);
  const bool bandHovered = ImGui::IsItemHovered();
  if (probing()) probe("grid" + std::to_string(deck) + "/col" + std::to_string(j) + "/band");
  if (bandClick && !mapMode && !ctx.probe) {
    const schema::GridAxes& axes = gridState(deck).axes;
    if (modifier) {
      gridState(deck).selection = gridSelectColumn(axes, e.id);
    } else if (!locked) {
      if (!previewing) {
        static const Seg cardSelect = gwKey("cardSelect");
        tree.setFloat(schema::deckKeyPath(deck, cardSelect), float(j));
        gridState(deck).selection = gridSelectColumn(axes, e.id);
      } else if (!takeInFlight && st.findProp(deckTakePath(deck))) {
        tree.fire(deckTakePath(deck));
      }
    }
  }
  if (!locked && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
    CardDragPayload payload{};
    copyUtf8Cut(payload.name, sizeof payload.name, e.name);
    payload.deck = deck;
    payload.position = j;
    ImGui::SetDragDropPayload(kCardPayloadType, &payload, sizeof payload);
    ImGui::Text("Column %d \xC2\xB7 %s", j + 1, e.name.c_str());
    ImGui::EndDragDropSource();
  }
  cardDropTarget(tree, deck, j, columns);
  if (bandHovered && gwNoDrag()) {
    const char* what = bandTarget && mapMode ? "Map mode: click to learn this column \xE2\x80\x94 a learned button "
                                               "previews it, and again takes it."
                       : mapMode         ? "Map mode: nothing to learn here."
                       : previewing ? "Previewing \xE2\x80\x94 click again to take it."
                                    : "Click to preview this column. Drag to reorder.";
    if (nameIsClipped(e.name, c)) ImGui::SetTooltip("%s%s%s", e.name.c_str(), "\n", what);
    else ImGui::SetTooltip("%s%s%s", "", "", what);
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    ImGui::OpenPopup("##colmenu");
    itemMenuOpened_ = true;
  }
  if (ImGui::BeginPopup("##colmenu")) {
    cardMenu(ctx, deck, j, gridCards_, locked);
    ImGui::EndPopup();
  }
  gwLearnAfter(ctx, bandTarget);
  // Drawing.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a(x, y), b(x + c, y + ph + bh);
  dl->AddRectFilled(a, b, IM_COL32(20, 20, 23, 255), rho);
  if (const std::uint32_t thumb = pictures().cardThumbnail(activeShowName(st), deck, e.id, e.thumbStamp))
    dl->AddImage(ImTextureID(std::uintptr_t(thumb)), a, ImVec2(x + c, y + ph), ImVec2(0.f, kGwPictureV1),
                 ImVec2(1.f, kGwPictureV0));
  dl->AddRectFilled(ImVec2(x, y + ph), b, IM_COL32(0, 0, 0, 150), rho, ImDrawFlags_RoundCornersBottom);
  drawBandName(dl, x, y + ph, x + c, y + ph + bh, e.name, e.onAir ? palette::text : palette::midGrey,
               gwBandMemo(deck, e.id, -1));
  if (previewing) dl->AddRect(a, b, kGwLight, rho, 0, std::max(1.f, std::floor(2.f * s)));
  else
    dl->AddRect(a, b, picHovered || bandHovered ? IM_COL32(58, 58, 64, 255) : IM_COL32(38, 38, 42, 255), rho, 0,
                std::max(1.f, std::floor(s)));
  if (e.onAir) {
    const float r = std::max(0.05f * c, 4.f * s);
    dl->AddCircleFilled(ImVec2(x + r + 5.f * s, y + r + 5.f * s), r, kGwOnAir);
  }
  if (nextColumn == e.id) drawNextMarker(dl, x + c, y + ph, c);
  if (locked) dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 150), rho);
}

void DeckPanel::gridCell(PanelCtx& ctx, int deck, int j, int columnId, const GridRowReport::Row& row, float x,
                         float c, float ph, float bh, float rowsBottom, const GridPreviewState& pv, bool mapMode,
                         int pilotNext, int padRow, int padColumn) {
  UiTree& tree = *ctx.ui.ui;
  const float s = scale();
  const float rho = 3.f * s;
  const float h = ph + bh;
  const int r = row.slot;
  GridDeckState& gs = gridState(deck);
  const GridColumnEntry* entry = nullptr;
  if (const auto it = gs.columns.find(columnId); it != gs.columns.end()) entry = &it->second;
  const schema::CellRow* cell = entry ? entry->cellOf(r) : nullptr;
  const float cy = std::min(rowsBottom - h, row.top + std::max((row.bottom - row.top - h) * 0.5f, 0.f));
  const schema::GridCellRef ref{r, columnId};
  const bool onAir = pv.onAirOnRow(r, columnId);
  const bool inBank = pv.inPreviewBank(r, columnId);
  const bool previewed = pv.previewed(r, columnId);
  const bool selected = gridSelectionContains(gs.selection, ref);
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::PushID(r);
  const auto selectionClick = [&]() -> bool {
    if (io.KeyShift) {
      gs.selection = gridExtendTo(gs.selection, gs.axes, ref);
      return true;
    }
    if (io.KeyCtrl || io.KeySuper) {
      gs.selection = gridToggleCell(gs.selection, ref);
      return true;
    }
    return false;
  };
  const std::string_view name = cell ? std::string_view(cell->label) : std::string_view();
  const bool inPads = padRow >= 0 && padColumn >= 0;
  const Path* picTarget = inPads ? &gwPadPaths(deck).cellTrigger[std::size_t(padRow * 8 + padColumn)] : nullptr;
  const Path* bandTarget = inPads ? &gwPadPaths(deck).cellPreview[std::size_t(padRow * 8 + padColumn)] : nullptr;
  ImGui::SetCursorScreenPos(ImVec2(x, cy));
  gwLearnBefore(ctx, picTarget);
  const bool picClick = gwClick("##pic", c, ph);
  const bool picHovered = ImGui::IsItemHovered();
  if (probing()) probe("grid" + std::to_string(deck) + "/cell" + std::to_string(r) + "/" + std::to_string(j) + "/pic");
  if (picClick && !mapMode && !ctx.probe && !selectionClick()) {
    if (cell) fireCellTrigger(tree, deck, r, columnId);
    else fireRowClear(tree, deck, r);
  }
  const auto menuDragDrop = [&] {
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
      ImGui::OpenPopup("##cellmenu");
      itemMenuOpened_ = true;
    }
    gridCellDragSource(deck, ref, name);
    if (!ctx.probe) gridCellDropTarget(ctx, deck, ref);
  };
  menuDragDrop();
  const bool noPayload = !ImGui::GetDragDropPayload();
  if (picHovered && noPayload) {
    if (inPads && mapMode)
      ImGui::SetTooltip("Map mode: click to learn this pad of the pad window \xE2\x80\x94 a learned button triggers the "
                        "cell under it.");
    else if (mapMode)
      ImGui::SetTooltip("%s", kGwOutsidePads);
    else if (cell)
      ImGui::SetTooltip("%s\nClick the picture: on air on its row.\nClick the name: preview it.", cell->label.c_str());
    else ImGui::SetTooltip("Clear row");
  }
  gwLearnAfter(ctx, picTarget);
  ImGui::SetCursorScreenPos(ImVec2(x, cy + ph));
  gwLearnBefore(ctx, bandTarget);
  const bool bandClick = gwClick("##band", c, bh);
  const bool bandHovered = ImGui::IsItemHovered();
  if (probing()) probe("grid" + std::to_string(deck) + "/cell" + std::to_string(r) + "/" + std::to_string(j) + "/band");
  if (bandClick && !mapMode && !ctx.probe && !selectionClick()) {
    fireCellPreview(tree, deck, r, columnId);
    gs.selection = gridSelectCell(ref);
  }
  menuDragDrop();
  if (ImGui::BeginPopup("##cellmenu")) {
    const int liveTarget = onAir ? 2 * (deck * 16 + r) : inBank ? 2 * ((deck + 8) * 16 + r) : -1;
    gridCellMenu(ctx, deck, ref, !cell, name, liveTarget);
    ImGui::EndPopup();
  }
  if (bandHovered && noPayload) {
    if (inPads && mapMode)
      ImGui::SetTooltip("Map mode: click to learn this pad's preview \xE2\x80\x94 a learned button previews the cell "
                        "under it, and again takes it.");
    else if (mapMode)
      ImGui::SetTooltip("%s", kGwOutsidePads);
    else if (cell) ImGui::SetTooltip("%s\nClick to preview it; Take puts it on air.", cell->label.c_str());
    else ImGui::SetTooltip("Empty \xE2\x80\x94 click to preview nothing on this row");
  }
  gwLearnAfter(ctx, bandTarget);
  // Drawing: a cell scrolled out of view adds nothing to the draw list.
  const ImVec2 a(x, cy), b(x + c, cy + h);
  if (!ImGui::IsRectVisible(a, b)) {
    ImGui::PopID();
    return;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool hovered = picHovered || bandHovered;
  const float thin = std::max(1.f, std::floor(s)), thick = std::max(1.f, std::floor(2.f * s));
  if (cell) {
    dl->AddRectFilled(a, b, IM_COL32(20, 20, 23, 255), rho);
    std::uint32_t texture = 0;
    if (onAir || inBank) {
      // The live picture of the layer's content target.
      const int layerSlot = (onAir ? 0 : 128) + deck * 16 + r;
      texture = surfaceTexture(*this, FrameSurfaceId(UiFrameSurface::Generator, std::uint32_t(2 * layerSlot)), {}, c,
                               ph);
    }
    if (texture) {
      dl->AddImage(ImTextureID(std::uintptr_t(texture)), a, ImVec2(x + c, cy + ph), ImVec2(0, 1), ImVec2(1, 0));
    } else if (const std::uint32_t still = pictures().cellPicture(activeShowName(tree.tree()), deck, columnId, r,
                                                                   cell->stamp)) {
      dl->AddImage(ImTextureID(std::uintptr_t(still)), a, ImVec2(x + c, cy + ph), ImVec2(0.f, kGwPictureV1),
                   ImVec2(1.f, kGwPictureV0));
    } else {
      const float wrap = c - 8.f * s;
      const ImVec2 ts = ImGui::CalcTextSize(name.data(), name.data() + name.size(), false, wrap);
      // Clipped glyph by glyph: a clip rectangle per cell would cost a draw call each.
      const ImVec4 clip(x, cy, x + c, cy + ph);
      dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                  ImVec2(x + 4.f * s, cy + std::max((ph - ts.y) * 0.5f, 2.f * s)), palette::muted, name.data(),
                  name.data() + name.size(), wrap, &clip);
    }
    dl->AddRectFilled(ImVec2(x, cy + ph), b, IM_COL32(0, 0, 0, 150), rho, ImDrawFlags_RoundCornersBottom);
    drawBandName(dl, x, cy + ph, x + c, cy + h, name, onAir ? palette::text : palette::midGrey,
                 gwBandMemo(deck, columnId, r));
    dl->AddRect(a, b, hovered ? IM_COL32(58, 58, 64, 255) : IM_COL32(38, 38, 42, 255), rho, 0, thin);
    if (!cell->available) {
      const ImVec2 centre(x + c - 10.f * s, cy + 10.f * s);
      dl->AddCircleFilled(centre, 6.f * s, IM_COL32(0, 0, 0, 170));
      const ImVec2 ts = ImGui::CalcTextSize("!");
      dl->AddText(ImVec2(centre.x - ts.x * 0.5f, centre.y - ts.y * 0.5f), IM_COL32(242, 191, 51, 255), "!");
    }
  } else {
    dl->AddRect(a, b, hovered ? IM_COL32(38, 38, 42, 255) : IM_COL32(26, 26, 29, 255), rho, 0, thin);
  }
  if (selected) dl->AddRectFilled(a, b, IM_COL32(120, 190, 255, 45), rho);
  if (onAir) {
    dl->AddRect(a, b, kGwOnAir, rho, 0, thick);
    const float rr = std::max(0.045f * c, 3.5f * s);
    dl->AddCircleFilled(ImVec2(x + rr + 4.f * s, cy + rr + 4.f * s), rr, kGwOnAir);
  }
  if (previewed) {
    const float in = onAir ? thick : 0.f;
    dl->AddRect(ImVec2(a.x + in, a.y + in), ImVec2(b.x - in, b.y - in), kGwLight, rho, 0, thick);
  }
  if (pilotNext == columnId) drawNextMarker(dl, x + c, cy + ph, c);
  if (r >= 0 && r < 16 && pv.next[std::size_t(r)] == columnId) {
    const float bottom = cy + h;
    const ImVec2 lo(x + 2.f * s, bottom - std::max(1.f, 3.f * s) - 2.f * s), hi(x + c - 2.f * s, bottom - 2.f * s);
    dl->AddRect(lo, hi, kGwAccent, 0.f, 0, thin);
    if (pv.ready[std::size_t(r)]) dl->AddRectFilled(lo, ImVec2(lo.x + (hi.x - lo.x) * pv.mix[std::size_t(r)], hi.y), kGwAccent);
  }
  ImGui::PopID();
}

void DeckPanel::gridTable(PanelCtx& ctx, const Frame& frame, int deck, const GridRowReport& rows, float gridWidth,
                          float cellWidth) {
  (void)frame;
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  const float s = scale();
  const float c = cellWidth;
  const float sp = ImGui::GetStyle().ItemSpacing.x;
  const float ph = c * 9.f / 16.f, bh = ImGui::GetFontSize() + 10.f * s, h = ph + bh;
  const float p = c + sp;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const GridPreviewState pv = gridPreviewState(st, deck);
  const bool owns = autopilotOwnsPreview(st, deck);
  const bool taking = isTakeInFlight(st, deck);
  const bool mapMode = ctx.controls && overlayActive(*ctx.controls);
  int deckNext = -1;
  if (isAutopilotOn(ctx, deck)) deckNext = gwRounded(st.findProp(schema::deckPilotKeyPath(deck, "nextId")), -1);
  std::array<int, 16> rowNext;
  rowNext.fill(-1);
  for (int i = 0; i < rows.count; ++i) {
    const int slot = rows.rows[std::size_t(i)].slot & 15;
    if (!isRowAutopilotOn(ctx, deck, slot)) continue;
    const StateNode* n = st.findNode(schema::cardsRowPath(deck, slot));
    n = n ? n->child(gwKeys().autopilot) : nullptr;
    rowNext[std::size_t(slot)] = gwRounded(n ? n->prop(gwKeys().nextColumn) : nullptr, -1);
  }
  const schema::GridAxes& axes = gridState(deck).axes;
  const std::uint64_t packed = gridPadOffset(ctx, deck, axes);
  const int ro = int(std::int32_t(packed & 0xffffffffu)), co = int(std::int32_t(packed >> 32));
  const int n = int(gridCards_.size());
  const float scroll = ImGui::GetScrollX();
  const int first = std::max(0, int(std::floor(scroll / p)));
  const int last = std::min(int(std::floor((scroll + gridWidth) / p)), n);
  for (int j = first; j < std::min(last + 1, n); ++j) {
    const CardStripEntry& e = gridCards_[std::size_t(j)];
    const float x = origin.x + float(j) * p;
    const bool locked = owns && !e.onAir && !e.previewing;
    ImGui::PushID(e.id);
    const int k = j - co;
    const int padColumn = k >= 0 && k < 8 ? k : -1;
    gridColumnHeader(ctx, deck, j, e, x, origin.y, c, ph, bh, pv, locked, taking, mapMode, deckNext, padColumn);
    for (int i = 0; i < rows.count; ++i) {
      const GridRowReport::Row& row = rows.rows[std::size_t(i)];
      const int padRow = i - ro >= 0 && i - ro < 8 ? i - ro : -1;
      gridCell(ctx, deck, j, e.id, row, x, c, ph, bh, rows.bottom, pv, mapMode, rowNext[std::size_t(row.slot & 15)],
               padRow, padColumn);
    }
    ImGui::PopID();
  }
  // The pad window's outline while a control maps its pads.
  if (n > 0 && rows.count > 0 && gridPadsMapped(ctx, deck)) {
    const int c0 = std::min(n - 1, co), c1 = std::min(n, co + 8) - 1;
    const int r0 = std::min(rows.count - 1, ro), r1 = std::min(rows.count, ro + 8) - 1;
    const auto cellTop = [&](int i) {
      const GridRowReport::Row& r = rows.rows[std::size_t(i)];
      return std::min(rows.bottom - h, r.top + std::max((r.bottom - r.top - h) * 0.5f, 0.f));
    };
    const ImVec2 lo(origin.x + float(c0) * p - 3.f * s, cellTop(r0) - 3.f * s);
    const ImVec2 hi(origin.x + float(c1) * p + c + 3.f * s, cellTop(r1) + h + 3.f * s);
    ImGui::GetWindowDrawList()->AddRect(lo, hi, IM_COL32(255, 150, 30, 255), 6.f * s, 0, std::max(1.f, std::floor(2.f * s)));
    if (probing()) {
      ImGui::SetCursorScreenPos(lo);
      ImGui::Dummy(ImVec2(hi.x - lo.x, hi.y - lo.y));
      probe("grid" + std::to_string(deck) + "/padWindow");
    }
  }
  if (last >= n) {
    ImGui::SetCursorScreenPos(ImVec2(origin.x + float(n) * p, origin.y));
    const bool add = ImGui::Button("+##gridadd", ImVec2(c, h));
    if (probing()) probe("grid" + std::to_string(deck) + "/add");
    if (add && !ctx.probe) fireCardAdd(tree, deck, -1);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add a blank column at the end.");
    cardDropTarget(tree, deck, -1, n);
  }
  if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    ImGui::OpenPopup("##gridcolsmenu");
    itemMenuOpened_ = true;
  }
  if (ImGui::BeginPopup("##gridcolsmenu")) {
    cardStripMenu(ctx, deck);
    ImGui::EndPopup();
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(float(n + 1) * p - sp, 1.f), std::max(rows.bottom - rows.start, 1.f)));
}

// ---- The body ----

void DeckPanel::gridBody(PanelCtx& ctx, const Frame& frame, int deck) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  GridDeckState& gs = gridState(deck);
  const float s = scale();
  const ImGuiStyle& style = ImGui::GetStyle();

  cardFilePickups(ctx, deck);
  cardModals(tree, deck);
  readCardStrip(st, deck, gridCards_);
  refreshColumnCache(st, deck, gridCards_, gs.columns);
  gs.axes.refill(st, deck);
  const schema::GridAxes& axes = gs.axes;
  if (!gs.selection.cells.empty()) gs.selection = gridRevalidate(gs.selection, axes);
  if (!ctx.probe) gridKeys(ctx, frame, deck, axes);
  gridDeletePrompt(tree, deck, ctx.probe);

  const GridPreviewState pv = gridPreviewState(st, deck);
  std::array<bool, 16> flags{};
  if (pv.previewSide) {
    if (pv.cellColumn >= 0 && pv.cellRow >= 0 && pv.cellRow < 16) flags[std::size_t(pv.cellRow)] = true;
    if (pv.column >= 0)
      if (const auto it = gs.columns.find(pv.column); it != gs.columns.end())
        for (const schema::CellRow& c : it->second.cells)
          if (c.row >= 0 && c.row < 16) flags[std::size_t(c.row)] = true;
  }

  // The banner.
  gridBannerText(pv, axes, gs.columns, gridCards_, gs.banner);
  const std::string& banner = gs.banner;
  if (!banner.empty()) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float fh = ImGui::GetFrameHeight();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + usableWidth(), at.y + fh), IM_COL32(120, 190, 255, 60), 3.f * s);
    dl->AddText(ImVec2(at.x + 6.f * s, at.y + style.FramePadding.y), palette::text, banner.c_str());
    if (probing()) {
      ImGui::Dummy(ImVec2(usableWidth(), fh));
      probe("grid" + std::to_string(deck) + "/banner");
      ImGui::SetCursorScreenPos(at);
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + fh + style.ItemSpacing.y));
  }

  // The layout.
  const float W = usableWidth();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float x0 = start.x, y0 = start.y;
  const Property* storedProp = st.findProp(gridRowsWidthPath(deck));
  const float saved = storedProp && std::isfinite(storedProp->fval) ? storedProp->fval : 0.f;
  const float stored = gs.dragWidth >= 0.f ? gs.dragWidth : saved;
  const GridSplit split = gridSplit(W, s, style.ItemSpacing.x, int(gridCards_.size()), stored);
  const std::uint32_t windowId = ImGui::GetCurrentWindow()->ID;
  float& measured = gs.rowsWidth[windowId];
  const float X = std::max(x0 + W - std::max(measured, split.rows), x0 + 40.f * s + 14.f * s);
  ImGui::SetCursorScreenPos(ImVec2(X, y0));
  GridRowReport report;
  ImGui::BeginGroup();
  gridRows(ctx, frame, deck, split.rows, flags, report);
  ImGui::EndGroup();
  const float groupBottom = ImGui::GetItemRectMax().y;
  measured = std::max(ImGui::GetItemRectMax().x, report.right) - X;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, report.firstRow - style.ItemSpacing.y - 1.f),
                                      ImVec2(X, report.firstRow - style.ItemSpacing.y - 1.f),
                                      ImGui::GetColorU32(ImGuiCol_Separator));

  const float childH = std::max(report.bottom - report.start, 1.f) + style.ScrollbarSize;
  const float childW = std::max(X - 14.f * s - x0, 40.f * s);
  ImGui::SetCursorScreenPos(ImVec2(x0, report.start));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.f, 0.f));
  if (ImGui::BeginChild("##gridcols", ImVec2(childW, childH), false, ImGuiWindowFlags_AlwaysHorizontalScrollbar))
    gridTable(ctx, frame, deck, report, childW, split.cell);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  const float childBottom = ImGui::GetItemRectMax().y;

  if (!ctx.probe) {
    // The splitter.
    const float sx = X - 7.f * s - 4.f * s;
    ImGui::SetCursorScreenPos(ImVec2(sx, report.start));
    ImGui::InvisibleButton("##gridsplit", ImVec2(8.f * s, childH));
    if (probing()) probe("grid" + std::to_string(deck) + "/split");
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    const float m = std::min(W, 400.f * s);
    const float M = std::max(W - 160.f * s - 14.f * s, m);
    if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1.f))
      gs.dragWidth = std::clamp(x0 + W - (7.f * s + ImGui::GetIO().MousePos.x), m, M) / s;
    if (ImGui::IsItemDeactivated() && gs.dragWidth >= 0.f) {
      if (storedProp) tree.setFloat(gridRowsWidthPath(deck), gs.dragWidth);
      gs.dragWidth = -1.f;
    }
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      gs.dragWidth = -1.f;
      if (storedProp && saved != 0.f) tree.setFloat(gridRowsWidthPath(deck), 0.f);
    }
    if (hovered && !held)
      ImGui::SetTooltip("Drag to share the width between the grid and the rows.\nDouble-click: automatic%s.",
                        stored > 0.f ? "" : " (now)");
    const float mid = sx + 4.f * s;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(mid, report.start + 2.f * s),
                                        ImVec2(mid, report.start + childH - 2.f * s),
                                        hovered || held ? kGwLight : ImGui::GetColorU32(ImGuiCol_Separator),
                                        hovered || held ? std::max(1.f, std::floor(2.f * s)) : std::max(1.f, std::floor(s)));
  }
  ImGui::SetCursorScreenPos(ImVec2(x0, std::max(childBottom + style.ItemSpacing.y, groupBottom)));
  ImGui::Dummy(ImVec2(0.f, 0.f));
}

}  // namespace ovrak::ui
