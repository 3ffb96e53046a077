// The Take panel at the head of a card strip, the take status line under it,
// and the small bindable pieces they are made of: position pads, option
// combos and the help door.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr std::uint32_t kTpAccent = packColor(0x78, 0xBE, 0xFF);

float tpDrivenOrValue(PanelCtx& ctx, const Path& p, bool* present) {
  const BindState& bs = bindStateFor(*ctx.controls, *ctx.ui.ui, p);
  const Property* prop = bs.own;
  *present = (bs.driven && bs.hasValue) || prop;
  if (bs.driven && bs.hasValue) return bs.value;
  return prop ? prop->fval : 0.f;
}

}  // namespace

TakeButtonLook takeButtonLook(const StateTree& tree, int deck) {
  TakeButtonLook look;
  const GridTakeState grid = gridTakeState(tree, deck);
  if (!grid.grid) {
    if (isTakeInFlight(tree, deck)) {
      look.label = "Cancel##take";
      look.tooltip = "A Take is in flight \xE2\x80\x94 click to cancel it";
      look.accent = true;
    } else if (schema::hasPreviewSide(tree, deck)) {
      look.tooltip = "Put the previewed card on air (or click its tab again)";
    } else {
      look.tooltip = "Select a card first, then Take puts it on air";
    }
  } else if (grid.cellPreviewed) {
    look.label = "Take cell##take";
    look.tooltip = "Put the previewed cell on air on its row";
  } else if (grid.columnPreviewed) {
    look.label = "Take column##take";
    look.tooltip = "Put the previewed column on air, row by row";
  } else if (grid.rowsLanding) {
    look.label = "Landing\xE2\x80\xA6##take";
    look.tooltip = "Rows are landing \xE2\x80\x94 their cells show it";
    look.disabled = true;
  } else {
    look.tooltip = "Preview a cell or a column first (click its name), then Take puts it on air";
  }
  return look;
}

std::string helpDoorTooltip(PanelShell* shell, std::string_view topic) {
  const std::string title = shell ? shell->helpTitle(topic) : std::string();
  return title.empty() ? std::string("Help") : "Help: " + title;
}

bool helpDoor(PanelShell* shell, std::string_view topic, std::string_view idSuffix) {
  char id[160];
  std::snprintf(id, sizeof id, "?###helpdoor%.*s%.*s", int(topic.size()), topic.data(), int(idSuffix.size()),
                idSuffix.data());
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  const bool clicked = ImGui::SmallButton(id);
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", helpDoorTooltip(shell, topic).c_str());
  if (clicked && shell && !topic.empty()) shell->putResult("help", std::string(topic));
  return clicked;
}

void positionPad(PanelCtx& ctx, const Path& p, const char* name, const char* id, float width, const char* tooltip) {
  ControlCtx& cc = *ctx.controls;
  UiTree& tree = *ctx.ui.ui;
  bool present = false;
  const int value = schema::roundedValue(tpDrivenOrValue(ctx, p, &present));
  char label[96];
  if (present && value >= 0)
    std::snprintf(label, sizeof label, "%s %d%s", name, value + 1, id);
  else
    std::snprintf(label, sizeof label, "%s \xE2\x80\x94%s", name, id);
  const BindState& bs = bindStateFor(cc, tree, p);
  allowOverlay(cc);
  beginDrivenStyle(bs);
  ImGui::Button(label, ImVec2(width, ImGui::GetFrameHeight()));
  endDrivenStyle(bs);
  if (probing()) probe(std::string("pad/") + name);
  if (ImGui::IsItemHovered() && !overlayActive(cc)) ImGui::SetTooltip("%s", tooltip);
  mapOverlay(cc, tree, p);
  char popup[64];
  std::snprintf(popup, sizeof popup, "%sbind", id);
  if (beginItemMenu(popup)) {
    controlMenu(cc, tree, p, bs);
    ImGui::EndPopup();
  }
}

bool paramCombo(PanelCtx& ctx, const Path& p, const char* label, const char* const* options, int count, float width) {
  ControlCtx& cc = *ctx.controls;
  UiTree& tree = *ctx.ui.ui;
  bool present = false;
  const float raw = tpDrivenOrValue(ctx, p, &present);
  const int current = count > 0 ? std::clamp(int(schema::roundedValue(raw)), 0, count - 1) : 0;
  const BindState& bs = bindStateFor(cc, tree, p);
  bool chose = false;
  ImGui::SetNextItemWidth(width);
  allowOverlay(cc);
  const Property* prop = tree.tree().findProp(p);
  if (prop && std::any_of(prop->binds.begin(), prop->binds.end(), [](PathId b) { return bool(b); })) {
    bindRangeStrip(cc, tree, p, label, bs, ImVec2(width, 0.f), "%.0f", nullptr, false);
  } else {
    beginDrivenStyle(bs);
    if (fittedCombo(label, count > 0 ? options[current] : "")) {
      for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        if (ImGui::Selectable(options[i], i == current) && i != current) chose = tree.setFloat(p, float(i));
        if (i == current) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    endDrivenStyle(bs);
  }
  mapOverlay(cc, tree, p);
  char popup[96];
  std::snprintf(popup, sizeof popup, "%sbind", label);
  if (beginItemMenu(popup)) {
    controlMenu(cc, tree, p, bs);
    ImGui::EndPopup();
  }
  return chose;
}

void takeStatusLine(UiTree& tree, int deck, std::string_view previewedName, float width) {
  const StateTree& st = tree.tree();
  const bool taking = isTakeInFlight(st, deck);
  static const Seg owner(keys::intern("previewOwner"));
  const StateNode* cards = deck >= 0 && deck < 8 ? st.findNode(schema::deckCardsPath(deck)) : nullptr;
  const Property* own = cards ? cards->prop(owner.key) : nullptr;
  const bool pilot = own && schema::roundedValue(own->fval) == 1;
  const int n = int(previewedName.size());
  char text[512];
  if (taking)
    std::snprintf(text, sizeof text, "Taking \xE2\x80\x9C%.*s\xE2\x80\x9D\xE2\x80\xA6", n, previewedName.data());
  else if (pilot)
    std::snprintf(text, sizeof text,
                  "Autopilot next: \xE2\x80\x9C%.*s\xE2\x80\x9D \xE2\x80\x94 edits land in it; Take or Skip puts it "
                  "on air",
                  n, previewedName.data());
  else
    std::snprintf(text, sizeof text, "Previewing \xE2\x80\x9C%.*s\xE2\x80\x9D \xE2\x80\x94 Take to go on air", n,
                  previewedName.data());
  const float s = scale();
  const float h = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, ImVec2(at.x + width, at.y + h), (kTpAccent & 0x00FFFFFFu) | (taking ? 110u << 24 : 60u << 24),
                    3.f * s);
  dl->AddText(ImVec2(at.x + 6.f * s, at.y + ImGui::GetStyle().FramePadding.y), palette::text, text);
  ImGui::Dummy(ImVec2(width, h));
  if (probing()) probe("deck" + std::to_string(deck) + "/takeStatus");
}

void DeckPanel::takePanel(PanelCtx& ctx, int deck, float width) {
  UiTree& tree = *ctx.ui.ui;
  ControlCtx& cc = *ctx.controls;
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushID("cardhead");
  ImGui::BeginGroup();
  const TakeButtonLook look = takeButtonLook(tree.tree(), deck);
  const Path& take = deckTakePath(deck);
  allowOverlay(cc);
  if (look.disabled) ImGui::BeginDisabled();
  if (look.accent) ImGui::PushStyleColor(ImGuiCol_Button, kTpAccent);
  const bool clicked =
      ImGui::Button(look.label, ImVec2(std::max(1.f, width - ImGui::GetFrameHeight() - style.ItemSpacing.x), 0.f));
  if (look.accent) ImGui::PopStyleColor();
  if (look.disabled) ImGui::EndDisabled();
  if (probing()) probe("deck" + std::to_string(deck) + "/take");
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && !overlayActive(cc))
    ImGui::SetTooltip("%s", look.tooltip);
  if (clicked && !ctx.probe) tree.fire(take);
  mapOverlay(cc, tree, take);
  cc.flash.draw(tree, take);
  ImGui::SameLine();
  helpDoor(&ctx.shell, "card-strip", "");

  const float half = (width - style.ItemSpacing.x) * 0.5f;
  static const Seg card(keys::intern("card")), select(keys::intern("cardSelect"));
  positionPad(ctx, schema::deckKeyPath(deck, card), "Card", "###cardpad", half,
              "Card \xE2\x80\x94 the on-air card's position.\nBound or learned, a change TAKES that card (a MIDI "
              "button per card).\nMap mode: click, then move a control to learn it.");
  ImGui::SameLine();
  positionPad(ctx, schema::deckKeyPath(deck, select), "Sel", "###selpad", half,
              "Select \xE2\x80\x94 the previewed card's position.\nBound or learned, a change PREVIEWS that card; "
              "Take puts it on air.\nMap mode: click, then move a control to learn it.");
  static constexpr const char* kTransitions[2] = {"Cut", "Crossfade"};
  paramCombo(ctx, schema::deckCardTransitionPath(deck), "##cardtransition", kTransitions, 2, width);
  paramSlider(cc, tree, schema::deckCardFadeSecPath(deck), "##cardfadesec", 0.f, 10.f, "%.2f s", 0, width);
  autopilotButton(ctx, deck, width);
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace ovrak::ui
