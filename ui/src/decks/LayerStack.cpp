// The layer stack of a Layers deck: the master strip, one row per occupied
// layer slot from the top of the stack down, the Onto-below brackets, the
// layer menu and the "Remove layer?" dialog.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "ovrak/DeckSchema.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/ParamLanes.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

Seg lsKey(const char* text) { return Seg(keys::intern(text)); }

const Path& lsSlotKey(int layer, const char* key) { return schema::slotKeyPath(layer, lsKey(key)); }

// Texts rebuilt every frame keep their storage between frames.
struct LsScratch {
  std::string label, tip, title;
};
LsScratch& lsScratch() {
  static LsScratch s;
  return s;
}

void lsTargetLabel(std::string& out, const StateTree& tree, int target) {
  static const Seg name(keys::intern("name"));
  const int layer = target / 2, deck = (layer % 128) / 16;
  const Property* p = tree.findProp(schema::deckKeyPath(deck, name));
  if (p && !p->sval.empty()) out.assign(p->sval);
  else out.assign("Deck ").append(1, char('1' + deck));
  char tail[24];
  std::snprintf(tail, sizeof tail, " L%d %s", layer % 16 + 1, target % 2 ? "Mask" : "Content");
  out.append(tail);
}

bool lsHasPlugin(const StateTree& tree, int target) {
  const Property* p = tree.findProp(schema::generatorPluginPath(target));
  return p && !p->sval.empty();
}

}  // namespace

// The content or mask cell of a layer row, with its own opacity fader.
void slotCell(const DeckPanel& panel, PanelCtx& ctx, const DeckPanel::Frame& frame, int target, float w, float h) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  const SlotRecord& rec = frame.slots[target];
  const EngineFrameReport& rep = *frame.report;
  const int state = rep.state[std::size_t(target)];
  const bool selected = frame.selection.kind == 0 && frame.selection.index == target;
  std::string& label = lsScratch().label;
  lsTargetLabel(label, st, target);
  std::string& tip = lsScratch().tip;
  slotCellWords(st, target, rec.name, state, rep.reason[std::size_t(target)], selected,
                selected && w >= ImGui::CalcTextSize(kEmptySlotHint).x + 28.f * scale(), label, tip);
  ImGui::PushID(target);
  ImGui::BeginGroup();
  ImGui::BeginGroup();
  const bool clicked = surfaceCell(panel, slotPicture(rec, target), {}, label, selected,
                                   !rep.drawn[std::size_t(target)], state, tip, w, h, 1.f);
  if (probing()) probe("cell/" + std::to_string(target));
  const ImVec2 cellMin = ImGui::GetItemRectMin(), cellMax = ImGui::GetItemRectMax();
  const bool cellHovered = ImGui::IsItemHovered();
  if (clicked) setSelection(tree, 0, target);
  slotBadge(slotBadgeText(st, target), cellMin.x, cellMin.y, cellMax.x, cellMax.y, cellHovered, tip);
  slotMacroBars(rec, cellMin.x, cellMin.y, cellMax.x, cellMax.y);
  clipScrubBar(tree, target, cellMin.x, cellMin.y, w, h, ImGui::IsItemActive(), ImGui::IsItemActivated());
  generatorTargetDropTarget(tree, target);
  if (beginItemMenu("##cellthumb")) {
    generatorTargetMenu(tree, rec, target, &ctx.shell, ctx.ui.views);
    ImGui::EndPopup();
  }
  // A double-click shows the Library's sources.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    static const Path libraryType = paths::parse("ui/library/type");
    if (const Property* t = st.findProp(libraryType); t && schema::roundedValue(t->fval) != 0)
      tree.setFloat(libraryType, 0.f);
  }
  fileDropTarget(ctx, target);
  layerCellsDragDrop(tree, label, target, h);
  if (ImGui::SmallButton("Clear")) fireSlotClear(tree, target);
  autoMaskControl(ctx, target, w);
  ImGui::EndGroup();
  ImGui::SameLine();
  static const Seg opacity = lsKey("opacity");
  opacityFader(ctx, schema::generatorKeyPath(target, opacity), "##op", 18.f * scale(), h);
  ImGui::EndGroup();
  ImGui::PopID();
}

void DeckPanel::masterStrip(PanelCtx& ctx, const Frame& frame, int deck, int bank, float leftWidth, float rackWidth,
                            float rowHeight, float cellW, float cellH, bool withTake) {
  UiTree& tree = *ctx.ui.ui;
  ControlCtx& cc = *ctx.controls;
  static const Seg hue = lsKey("hue"), sat = lsKey("saturation");
  ImGui::PushID("master");
  const float startX = ImGui::GetCursorPosX();
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0.f, std::max(0.f, (rowHeight - ImGui::GetFrameHeight()) * 0.5f - ImGui::GetStyle().ItemSpacing.y)));
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(palette::muted), "MASTER");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "The master FX rack \xE2\x80\x94 one rack over the finished composite,\nahead of the output, Syphon/Spout and "
        "the monitor.");
  ImGui::SameLine();
  paramFader(cc, tree, schema::masterKeyPath(deck, bank, hue), "##masterhue", 0.f, 360.f, "hue %.0f\xC2\xB0", 1, 0.f,
             nullptr, false, "H");
  ImGui::SameLine();
  paramFader(cc, tree, schema::masterKeyPath(deck, bank, sat), "##mastersat", 0.f, 2.f, "saturation %.2f", 0, 0.f,
             nullptr, false, "S");
  if (withTake) {
    // Take fills the group up to the preview column, where the output cell stands.
    const float takeWidth = std::max(96.f * scale(), leftWidth - ImGui::GetStyle().ItemSpacing.x);
    takePanel(ctx, deck, takeWidth);
    if (autopilotStatusLines(tree.tree(), deck) > 0) autopilotStatusBlock(ctx, deck, takeWidth);
  }
  ImGui::EndGroup();
  const float leftBottom = ImGui::GetItemRectMax().y + ImGui::GetStyle().ItemSpacing.y;
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), startX + leftWidth));
  const int index = deck + bank * 8;
  const bool selected = frame.selection.kind == 3 && frame.selection.index == index;
  const char* tip = bank
                        ? "The previewed card's finished composite (after its master FX rack).\nTake puts it on air."
                        : "This deck's finished composite (after its master FX rack).\nWhat the audience sees is the "
                          "OUTPUT selector's deck \xE2\x80\x94\nthe Monitor's Output mode shows that.";
  const ImVec2 outPos = ImGui::GetCursorScreenPos();
  if (surfaceCell(*this, deckOutPicture(deck, bank), {}, bank ? "Preview out" : "Deck out", selected, false, 1,
                  tip, cellW, cellH, 1.f))
    setSelection(tree, 3, index);
  if (probing()) probe("deck" + std::to_string(deck) + "/out");
  if (rackWidth > 0.f) {
    ImGui::SameLine();
    fxRack(ctx, FxRackRef{-1, deck, bank}, frame.selection, rackWidth, cellH);
  }
  ImGui::SameLine();
  paletteRowDefault(tree, cc, masterPaletteKeys(deck, bank), cellH, nullptr);
  const EffectStackView stacks{&ctx, frame.report, frame.selection, &paletteStill_};
  const float rowX = ImGui::GetWindowPos().x + startX - ImGui::GetScrollX();
  const float stackY = outPos.y + cellH + ImGui::GetStyle().ItemSpacing.y;
  const float h = stacks.draw(schema::kMasterTargetBase + deck + bank * 8, outPos.x, stackY, cellW);
  // The rows start below the taller of the left group and the output cell with its stack.
  ImGui::SetCursorScreenPos(ImVec2(rowX, std::max(stackY + h, leftBottom)));
  ImGui::Separator();
  ImGui::PopID();
}

float DeckPanel::layerHeader(PanelCtx& ctx, int deck, int layer, int position, const int* rows, int count,
                             float previewX, float rightWidth, bool pairTop, OntoStack& onto) {
  UiTree& tree = *ctx.ui.ui;
  ControlCtx& cc = *ctx.controls;
  const float s = scale();
  const float sp = ImGui::GetStyle().ItemSpacing.x;
  const float rowStart = ImGui::GetCursorPosX();
  if (schema::deckMode(tree.tree(), deck) == 2) {
    // A Grid row: its title selects the row, and Clear and Auto stand where the arrows would.
    gridRowHeader(ctx, deck, layer % 16, position + 1, gridState(deck).axes, count);
  } else {
    ImGui::Text("Layer %d", position + 1);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
      ImGui::OpenPopup("##layermenu");
      itemMenuOpened_ = true;
    }
    if (probing()) probe("layer/" + std::to_string(layer) + "/title");
    layerMenu(tree, deck, layer, count);
    ImGui::SameLine();
    ImGui::BeginDisabled(position >= count - 1);
    if (ImGui::ArrowButton("##up", ImGuiDir_Up)) fireContentSwap(tree, layer, rows[position + 1]);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Move content up");
    ImGui::SameLine();
    ImGui::BeginDisabled(position <= 0);
    if (ImGui::ArrowButton("##down", ImGuiDir_Down)) fireContentSwap(tree, layer, rows[position - 1]);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Move content down");
  }
  const float column = rowStart + previewX;
  if (position > 0) {
    ImGui::SameLine();
    const float pad = 2.f * ImGui::GetStyle().FramePadding.x;
    const float longW = ImGui::CalcTextSize("Onto below").x + pad;
    const bool fits = ImGui::GetCursorPosX() + longW + sp <= column;
    const char* label = fits ? "Onto below###ontobelow" : "Onto###ontobelow";
    const float w = fits ? longW : ImGui::CalcTextSize("Onto").x + pad;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), column - w - sp));
    ontoBelowToggle(tree, layer, position - 1, label, pairTop, onto);
    if (probing()) probe("layer/" + std::to_string(layer) + "/onto");
  }
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), column));
  const float fh = ImGui::GetFrameHeight();
  blendModePicker(ctx, layer, std::max(rightWidth - 2.f * (fh + sp), 72.f * s));
  if (probing()) probe("layer/" + std::to_string(layer) + "/blend");
  ImGui::SameLine();
  paramFader(cc, tree, lsSlotKey(layer, "hue"), "##layerhue", 0.f, 360.f, "hue %.0f\xC2\xB0", 1, 0.f, nullptr, false,
             "H");
  ImGui::SameLine();
  paramFader(cc, tree, lsSlotKey(layer, "saturation"), "##layersat", 0.f, 2.f, "saturation %.2f", 0, 0.f, nullptr,
             false, "S");
  return rowStart;
}

bool DeckPanel::layerCell(PanelCtx& ctx, const Frame& frame, int layer, float width, float height) {
  UiTree& tree = *ctx.ui.ui;
  static const Seg opacityKey = lsKey("opacity");
  // Drawn as the audience gets it: the driven opacity while a bind drives it.
  const BindState& bs = bindStateFor(*ctx.controls, tree, schema::slotKeyPath(layer, opacityKey));
  const float opacity = bs.driven ? bs.value : (bs.own ? bs.own->fval : 1.f);
  const std::size_t content = std::size_t(2 * layer);
  ImGui::PushID(1000 + layer);
  std::string& title = lsScratch().title;
  title.assign("Layer ").append(std::to_string(layer % 128 + 1));
  std::string& status = lsScratch().tip;
  status.clear();
  appendSlotStatus(status, frame.report->state[content], frame.report->reason[content]);
  const bool selected = frame.selection.kind == 1 && frame.selection.index == layer;
  const bool clicked = surfaceCell(*this, FrameSurfaceId(UiFrameSurface::Layer, std::uint32_t(layer)), {}, title,
                                   selected, false, frame.report->state[content], status, width, height, opacity) &&
                       !ctx.probe;
  if (clicked) setSelection(tree, 1, layer);
  if (probing()) probe("layer/" + std::to_string(layer) + "/cell");
  ImGui::PopID();
  return clicked;
}

void DeckPanel::layerMenu(UiTree& tree, int deck, int layer, int count) {
  if (!ImGui::BeginPopup("##layermenu")) return;
  const StateTree& st = tree.tree();
  const bool mainBank = layer < 128;
  if (ImGui::BeginMenu("Swap content with", mainBank)) {
    bool any = false;
    char label[32];
    for (int d = 0; d < 8; ++d) {
      if (!schema::isDeckLive(st, d) || schema::deckMode(st, d) == 2) continue;
      const schema::LayerOrder o = schema::mainLayerOrder(st, d);
      for (int pos = o.count - 1; pos >= 0; --pos) {
        const int other = d * 16 + o.order[std::size_t(pos)];
        if (other == layer) continue;
        if (d == deck) std::snprintf(label, sizeof label, "L%d##%d", pos + 1, other);
        else std::snprintf(label, sizeof label, "D%d L%d##%d", d + 1, pos + 1, other);
        any = true;
        if (ImGui::MenuItem(label)) fireContentSwap(tree, layer, other);
      }
    }
    if (!any) ImGui::TextDisabled("no other layer");
    ImGui::EndMenu();
  }
  ImGui::Separator();
  const bool remove = ImGui::MenuItem("Remove layer", nullptr, false, count > 1);
  if (probing()) probe("layer/remove");
  if (count <= 1 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("A deck's last layer cannot be removed.");
  if (remove) {
    if (lsHasPlugin(st, 2 * layer) || lsHasPlugin(st, 2 * layer + 1)) removeLayer_.request(layer);
    else fireLayerRemove(tree, layer);
  }
  ImGui::EndPopup();
}

void DeckPanel::layerRemoveModal(UiTree& tree, int deck, const int* rows, int count) {
  const int layer = removeLayer_.target;
  if (layer < 0 || (layer % 128) / 16 != deck) return;
  int number = 1;
  for (int i = 0; i < count; ++i)
    if (rows[i] == layer) number = i + 1;
  ConfirmModal::Options o;
  o.okLabel = "Remove";
  o.cancelLabel = "Cancel";
  o.width = 120.f;
  const int r = removeLayer_.draw(
      "Remove layer?",
      [&] {
        ImGui::Text(
            "Remove Layer %d? Its generators, parameters and FX\ngo with it, and so do any bindings into them.",
            number);
      },
      o);
  if (r == ConfirmModal::confirmed) fireLayerRemove(tree, layer);
}

void DeckPanel::layersStack(PanelCtx& ctx, const Frame& frame, int deck, int bank, const int* rows, int count) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  const float s = scale();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float sp = style.ItemSpacing.x;
  const bool masks = schema::deckHasMasks(st, deck);
  const int t = masks ? 2 : 1;
  const bool fxOn = schema::deckFxOn(st, deck);
  const int f = fxOn ? 1 : 0;
  const float field = fieldWidth();
  const float usable = usableWidth();
  const float cw = std::max(32.f * s, (usable - float(2 * t + f + 1) * sp - float(t + 1) * 18.f * s - (field + sp)) *
                                          0.85f / (0.45f * float(f) + 0.8f + float(t)));
  const float ch = cw * 9.f / 16.f;
  const float lw = 0.8f * cw, lh = lw * 9.f / 16.f;
  const float fxW = 0.45f * cw;
  const float rightWidth = 18.f * s + (fxOn ? fxW + sp : 0.f) + 0.8f * cw + sp + field + sp;
  const ImGuiID colId = ImGui::GetID("##previewcol");
  float previewX = (18.f * s + cw + 2.f * sp) * float(t);
  if (auto it = previewColumn_.find(colId); it != previewColumn_.end() && it->second > 0.f) previewX = it->second;

  masterStrip(ctx, frame, deck, bank, previewX, fxOn ? fxW : 0.f, lh, lw, lh, false);

  OntoStack onto(st, deck, bank);
  const std::array<bool, 16> pairs = ontoPairTops(onto.current());
  std::array<float, 16> tops{}, bottoms{};
  float measured = 0.f, faderRight = 0.f;
  static const Seg opacityKey = lsKey("opacity");
  TreePaletteStills stills = paletteStills(ctx);
  for (int pos = count - 1; pos >= 0; --pos) {
    const int layer = rows[pos];
    ImGui::PushID(pos);
    const float rowStart = layerHeader(ctx, deck, layer, pos, rows, count, previewX, rightWidth, pairs[std::size_t(pos)], onto);
    const float rowScreenX = ImGui::GetCursorScreenPos().x;
    const float contentX = rowScreenX;
    slotCell(*this, ctx, frame, 2 * layer, cw, ch);
    float maskX = contentX;
    if (masks) {
      ImGui::SameLine();
      maskX = ImGui::GetCursorScreenPos().x;
      slotCell(*this, ctx, frame, 2 * layer + 1, cw, ch);
    }
    ImGui::SameLine();
    measured = std::max(measured, ImGui::GetCursorPosX() - rowStart);
    const ImVec2 cellMin = ImGui::GetCursorScreenPos();
    layerCell(ctx, frame, layer, lw, lh);
    tops[std::size_t(pos)] = cellMin.y;
    bottoms[std::size_t(pos)] = cellMin.y + lh;
    ImGui::SameLine();
    if (fxOn) {
      fxRack(ctx, FxRackRef{layer, deck, bank}, frame.selection, fxW, lh);
      ImGui::SameLine();
    }
    paletteRowDefault(tree, *ctx.controls, layerPaletteKeys(layer), lh, &stills);
    ImGui::SameLine();
    opacityFader(ctx, schema::slotKeyPath(layer, opacityKey), "##layerop", 18.f * s, lh);
    if (probing()) probe("layer/" + std::to_string(layer) + "/opacity");
    faderRight = std::max(faderRight, ImGui::GetItemRectMax().x);
    // The effect stacks under their cells; the next row starts below the tallest.
    const float stackY = ImGui::GetCursorScreenPos().y;
    const EffectStackView stacks{&ctx, frame.report, frame.selection, &paletteStill_};
    float tallest = stacks.draw(3 * layer, contentX, stackY, cw);
    if (masks) tallest = std::max(tallest, stacks.draw(3 * layer + 1, maskX, stackY, cw));
    tallest = std::max(tallest, stacks.draw(3 * layer + 2, cellMin.x, stackY, lw));
    ImGui::SetCursorScreenPos(ImVec2(rowScreenX, stackY + tallest));
    ImGui::Dummy(ImVec2(0.f, 0.f));
    ImGui::PopID();
  }
  if (measured > 0.f) previewColumn_[colId] = measured;
  ontoPairBrackets(pairs, count, tops.data(), bottoms.data(), faderRight + 3.f * s);
}

}  // namespace ovrak::ui
