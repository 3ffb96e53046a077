// The body of a Routing deck: one row per input slot with its pick button,
// picture, deck-input menu, rack, colour knobs and move arrows; the "Deck
// out" cell with the deck master; and wires from the picked input (two while
// a pick fade runs) to the output.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "ovrak/DeckSchema.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamLanes.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

Seg rdKey(const char* text) { return Seg(keys::intern(text)); }

constexpr std::uint32_t kRdPickColor = packColor(120, 190, 255);

// Per-frame texts, kept so that a warm frame allocates nothing.
struct RdScratch {
  std::string label, tip;
  RoutingInputLook look;
};
RdScratch& rdScratch() {
  static RdScratch s;
  return s;
}

const Path& rdPickPath(int deck, int bank, const char* key) {
  const Seg k = rdKey(key);
  return bank ? schema::deckPreviewKeyPath(deck, k) : schema::deckKeyPath(deck, k);
}

}  // namespace

void routingInputLook(const StateTree& tree, int routedDeck, bool routedNow, bool involved, RoutingInputLook& out) {
  out.state = routedNow ? 1 : 0;
  char number[16];
  std::snprintf(number, sizeof number, "%d", routedDeck + 1);
  if (schema::isDeckLive(tree, routedDeck) && schema::deckHasLayers(tree, routedDeck)) {
    out.label.assign("\xE2\x96\xB8 ");
    appendDeckDisplayName(out.label, tree, routedDeck);
    out.tooltip.assign("deck input: ");
    appendDeckDisplayName(out.tooltip, tree, routedDeck);
    out.tooltip.append(routedNow  ? " \xE2\x80\x94 running"
                       : involved ? " \xE2\x80\x94 that deck is not rendering"
                                  : " \xE2\x80\x94 idle: not picked, and that deck is not rendering");
  } else {
    out.label.assign("\xE2\x96\xB8 Deck ").append(number).append(" (none)");
    out.tooltip.assign("deck input: Deck ").append(number).append(" \xE2\x80\x94 that deck does not exist");
  }
}

void DeckPanel::routingInputs(PanelCtx& ctx, const Frame& frame, int deck, int bank, const int* rows, int count) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  ControlCtx& cc = *ctx.controls;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = scale();
  const float sp = style.ItemSpacing.x;
  const float fh = ImGui::GetFrameHeight();
  const float field = fieldWidth();
  const EngineFrameReport& rep = *frame.report;
  const bool fxOn = schema::deckFxOn(st, deck);

  // Header line.
  deckResolutionLabel(tree, deck);
  deckPassesReadout(tree, deck);
  if (count <= 15) {
    ImGui::SameLine();
    const bool add = ImGui::SmallButton("+ Add input");
    if (probing()) probe("deck" + std::to_string(deck) + "/addInput");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Add an input slot at the top of this deck (%d of %d used).", count, 16);
    if (add && !ctx.probe) fireLayerAdd(tree, deck, bank);
  }
  ImGui::SameLine();
  paramSlider(cc, tree, rdPickPath(deck, bank, "pickPos"), "##pickpos", 0.f, float(std::max(count - 1, 1)), "pick %.0f",
              0, 120.f * s);
  if (probing()) probe("deck" + std::to_string(deck) + "/pickpos");
  ImGui::SameLine();
  static const Seg fadeKey = rdKey("fadeSec");
  paramSlider(cc, tree, schema::deckKeyPath(deck, fadeKey), "##fade", 0.f, 10.f, "fade %.2f s",
              ImGuiSliderFlags_Logarithmic, 140.f * s);

  const float W = usableWidth();
  const float M = std::clamp((W - (2.f * fh + 26.f * s + field + 6.f * sp + 44.f * s)) * 0.22f, 32.f * s, 240.f * s);
  const float N = M * 9.f / 16.f;

  // The current pick, as the engine's fade reports it while one runs.
  int picked = schema::pickedLayer(st, deck, bank);
  int from = -1;
  float progress = 1.f;
  const int side = deck + bank * 8;
  if (deck >= 0 && deck < 8 && rep.pickFadeRunning[std::size_t(deck)] && rep.pickNow[std::size_t(side)] >= 0) {
    picked = rep.pickNow[std::size_t(side)];
    from = rep.pickFrom[std::size_t(side)];
    progress = std::clamp(rep.pickProgress[std::size_t(side)], 0.f, 1.f);
  }

  const Path& pickPath = rdPickPath(deck, bank, "pick");
  static const Seg deckKey = rdKey("deck"), hue = rdKey("hue"), sat = rdKey("saturation");
  std::array<float, 16> rowY;
  rowY.fill(-1.f);
  const float rowsX = ImGui::GetCursorScreenPos().x;
  const float rowsTop = ImGui::GetCursorScreenPos().y;
  float right = rowsX;
  for (int pos = count - 1; pos >= 0; --pos) {
    const int layer = rows[pos];
    const int slot = layer % 16;
    const int target = 2 * layer;
    ImGui::PushID(pos);
    const float rowTop = ImGui::GetCursorScreenPos().y;
    ImGui::AlignTextToFramePadding();
    ImGui::Text("In %d", pos + 1);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && !ctx.probe) {
      ImGui::OpenPopup("##layermenu");
      itemMenuOpened_ = true;
    }
    layerMenu(tree, deck, layer, count);
    ImGui::SameLine();

    // Pick button and dot.
    const bool isPicked = slot == picked;
    allowOverlay(cc);
    if (isPicked) ImGui::PushStyleColor(ImGuiCol_Button, kRdPickColor);
    const bool pick = ImGui::Button("##pick", ImVec2(26.f * s, N));
    if (isPicked) ImGui::PopStyleColor();
    if (probing()) probe("deck" + std::to_string(deck) + "/pick" + std::to_string(pos));
    if (pick && !ctx.probe) tree.setFloat(pickPath, float(slot));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 bMin = ImGui::GetItemRectMin(), bMax = ImGui::GetItemRectMax();
    if (hovered) {
      if (overlayActive(cc))
        ImGui::SetTooltip("Click: learn the pick by position (pickPos)");
      else if (isPicked)
        ImGui::SetTooltip("Input %d is picked", pos + 1);
      else
        ImGui::SetTooltip("Pick input %d", pos + 1);
    }
    if (beginItemMenu("##pickbind")) {
      controlMenu(cc, tree, pickPath, bindStateFor(cc, tree, pickPath));
      ImGui::EndPopup();
    }
    mapOverlay(cc, tree, pickPath);
    {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const ImVec2 c((bMin.x + bMax.x) * 0.5f, (bMin.y + bMax.y) * 0.5f);
      const float ring = std::max(1.f, std::floor(1.5f * s));
      if (isPicked) {
        dl->AddCircleFilled(c, 6.f * s, palette::text);
      } else {
        if (slot == from) dl->AddCircleFilled(c, 3.f * s, palette::muted);
        dl->AddCircle(c, 6.f * s, palette::muted, 0, ring);
      }
      rowY[std::size_t(slot)] = c.y;
    }
    ImGui::SameLine();

    // The input cell.
    const Property* routed = st.findProp(schema::generatorKeyPath(target, deckKey));
    const int S = routed ? schema::roundedValue(routed->fval) : -1;
    const SlotRecord& rec = frame.slots[target];
    RdScratch& scratch = rdScratch();
    if (S < 0) {
      scratch.label.assign(rec.name);
      scratch.tip.clear();
      if (slotIsEmpty(st, target))
        scratch.tip.assign("Empty \xE2\x80\x94 pick a deck input from the right-click menu, or drag a generator here "
                           "from the Library");
      else
        appendSlotStatus(scratch.tip, rep.state[std::size_t(target)], rep.reason[std::size_t(target)]);
    }
    RoutingInputLook& look = scratch.look;
    if (S >= 0)
      routingInputLook(st, S, rep.routedDeck[std::size_t(layer)] >= 0, isPicked || slot == from, look);
    const int state = S < 0 ? rep.state[std::size_t(target)] : look.state;
    const std::string_view label = S < 0 ? std::string_view(scratch.label) : std::string_view(look.label);
    const std::string_view tip = S < 0 ? std::string_view(scratch.tip) : std::string_view(look.tooltip);
    ImGui::PushID(target);
    const bool selected = frame.selection.kind == 0 && frame.selection.index == target;
    if (surfaceCell(*this, slotPicture(rec, target), {}, label, selected, state == 0,
                    state, tip, M, N, 1.f) &&
        !ctx.probe)
      setSelection(tree, 0, target);
    if (probing()) probe("cell/" + std::to_string(target));
    clipScrubBar(tree, target, ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, M, N, ImGui::IsItemActive(),
                 ImGui::IsItemActivated());
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      static const Path libraryType = paths::parse("ui/library/type");
      if (const Property* t = st.findProp(libraryType); t && schema::roundedValue(t->fval) != 0)
        tree.setFloat(libraryType, 0.f);
    }
    generatorTargetDropTarget(tree, target);
    fileDropTarget(ctx, target);
    const float cellX = ImGui::GetItemRectMin().x;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && !ctx.probe) {
      ImGui::OpenPopup("##slotsource");
      itemMenuOpened_ = true;
    }
    if (ImGui::BeginPopup("##slotsource")) {
      deckInputMenu(tree, deck, target, S);
      ImGui::Separator();
      generatorTargetMenu(tree, rec, target, &ctx.shell, ctx.ui.views);
      ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::SameLine();
    if (fxOn) {
      fxRack(ctx, FxRackRef{layer, deck, bank}, frame.selection, 0.45f * M, N);
      ImGui::SameLine();
    }
    ImGui::BeginGroup();
    paramFader(cc, tree, schema::slotKeyPath(layer, hue), "##layerhue", 0.f, 360.f, "hue %.0f\xC2\xB0", 1, fh, nullptr,
               false, "H");
    paramFader(cc, tree, schema::slotKeyPath(layer, sat), "##layersat", 0.f, 2.f, "saturation %.2f", 0, fh, nullptr,
               false, "S");
    ImGui::EndGroup();
    ImGui::SameLine();
    TreePaletteStills stills = paletteStills(ctx);
    paletteRowDefault(tree, cc, layerPaletteKeys(layer), N, &stills);
    ImGui::SameLine();
    ImGui::BeginGroup();
    const bool topRow = pos == count - 1, bottomRow = pos == 0;
    if (topRow) ImGui::BeginDisabled();
    const bool up = ImGui::ArrowButton("##up", ImGuiDir_Up);
    if (topRow) ImGui::EndDisabled();
    if (probing()) probe("deck" + std::to_string(deck) + "/up" + std::to_string(pos));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Move content up");
    if (bottomRow) ImGui::BeginDisabled();
    const bool down = ImGui::ArrowButton("##down", ImGuiDir_Down);
    if (bottomRow) ImGui::EndDisabled();
    if (probing()) probe("deck" + std::to_string(deck) + "/down" + std::to_string(pos));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Move content down");
    ImGui::EndGroup();
    if (!ctx.probe) {
      if (up && !topRow) fireContentSwap(tree, layer, rows[pos + 1]);
      if (down && !bottomRow) fireContentSwap(tree, layer, rows[pos - 1]);
    }
    right = std::max(right, ImGui::GetItemRectMax().x);
    const float stackY = std::max(ImGui::GetCursorScreenPos().y, rowTop + N + style.ItemSpacing.y);
    const EffectStackView stacks{&ctx, frame.report, frame.selection, &paletteStill_};
    const float used = stacks.draw(3 * layer, cellX, stackY, M);
    ImGui::SetCursorScreenPos(ImVec2(rowsX, stackY + used));
    ImGui::Dummy(ImVec2(0.f, 0.f));
    ImGui::PopID();
  }
  const float rowsBottom = ImGui::GetCursorScreenPos().y;

  // The output column.
  const float X = right + 44.f * s;
  const float outW = std::max(96.f * s, rowsX + W - X - field - sp);
  const float outH = outW * 9.f / 16.f;
  const float outY = std::max(rowsTop, (rowsTop + rowsBottom - outH) * 0.5f);
  ImGui::SetCursorScreenPos(ImVec2(X, outY));
  ImGui::BeginGroup();
  const int index = deck + bank * 8;
  const bool outSelected = frame.selection.kind == 3 && frame.selection.index == index;
  if (surfaceCell(*this, deckOutPicture(deck, bank), {}, "Deck out", outSelected, false, 1,
                  "This deck's output: the picked input, after the deck's\nmaster FX rack, colour and palette.", outW,
                  outH, 1.f) &&
      !ctx.probe)
    setSelection(tree, 3, index);
  if (probing()) probe("deck" + std::to_string(deck) + "/out");
  const ImVec2 outMin = ImGui::GetItemRectMin();
  ImGui::SameLine();
  ImGui::PushID("master");
  paletteRowDefault(tree, cc, masterPaletteKeys(deck, bank), outH, nullptr);
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(palette::muted), "MASTER");
  paramFader(cc, tree, schema::masterKeyPath(deck, bank, hue), "##masterhue", 0.f, 360.f, "hue %.0f\xC2\xB0", 1, fh,
             nullptr, false, "H");
  ImGui::SameLine();
  paramFader(cc, tree, schema::masterKeyPath(deck, bank, sat), "##mastersat", 0.f, 2.f, "saturation %.2f", 0, fh,
             nullptr, false, "S");
  ImGui::EndGroup();
  if (fxOn) {
    ImGui::SameLine();
    fxRack(ctx, FxRackRef{-1, deck, bank}, frame.selection, std::max(72.f * s, 0.45f * M), std::max(48.f * s, N));
  }
  ImGui::PopID();
  const float stackY = ImGui::GetCursorScreenPos().y;
  const EffectStackView stacks{&ctx, frame.report, frame.selection, &paletteStill_};
  const float used = stacks.draw(768 + index, X, stackY, outW);
  ImGui::SetCursorScreenPos(ImVec2(X, stackY + used));
  ImGui::Dummy(ImVec2(0.f, 0.f));
  ImGui::EndGroup();
  const float outBottom = ImGui::GetItemRectMax().y;

  // Wires from the picked input, and from the one it fades from.
  const bool fading = deck >= 0 && deck < 8 && rep.pickFadeRunning[std::size_t(deck)] && from >= 0 && from < 16;
  const pickWire wires{rowY.data(), right, outMin.x, outMin.y + outH * 0.5f, ImGui::GetWindowDrawList()};
  wires.draw(picked, fading ? progress : 1.f);
  if (fading && from != picked) wires.draw(from, 1.f - progress);

  ImGui::SetCursorScreenPos(ImVec2(rowsX, std::max(rowsBottom, outBottom)));
  ImGui::Dummy(ImVec2(1.f, 1.f));
}

void DeckPanel::deckInputMenu(UiTree& tree, int deck, int target, int routed) {
  const StateTree& st = tree.tree();
  static const Seg deckKey = rdKey("deck");
  const Path& p = schema::generatorKeyPath(target, deckKey);
  if (ImGui::BeginMenu("Deck input")) {
    if (ImGui::MenuItem("None", nullptr, routed < 0) && routed >= 0) tree.setFloat(p, -1.f);
    if (probing()) probe("input/none");
    ImGui::Separator();
    char label[320];
    for (int d = 0; d < 8; ++d) {
      if (!schema::isDeckLive(st, d)) continue;
      std::snprintf(label, sizeof label, "%s%s###in%d", deckDisplayName(st, d).c_str(), d == deck ? " (this deck)" : "",
                    d);
      if (ImGui::MenuItem(label, nullptr, routed == d) && routed != d) tree.setFloat(p, float(d));
      if (probing()) probe("input/deck" + std::to_string(d));
    }
    ImGui::EndMenu();
  }
  if (probing()) probe("input/menu");
}

}  // namespace ovrak::ui
