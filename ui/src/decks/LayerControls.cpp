// The bindable controls beside a layer: blend mode, Onto below with its
// brackets, the vertical opacity fader, Auto Mask, and the cells drag and
// drop of a layer's content cell.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ovrak/Utf8.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/CardRequests.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

Seg lcKey(const char* text) { return Seg(keys::intern(text)); }

constexpr std::uint32_t kLcAccent = packColor(0x78, 0xBE, 0xFF);
constexpr std::uint32_t kLcMuted = packColor(0x71, 0x71, 0x7A);
constexpr std::uint32_t kLcOutline = packColor(0xE4, 0xE4, 0xE7);

}  // namespace

int shownBlendMode(float value) { return std::clamp(schema::roundedValue(value), 0, 21); }

const char* blendModeLabel(int mode) {
  static constexpr const char* kNames[22] = {
      "Over",        "Darken",       "Multiply",  "Color Burn", "Linear Burn", "Lighten",  "Screen",  "Color Dodge",
      "Add",         "Overlay",      "Soft Light", "Hard Light", "Vivid Light", "Linear Light", "Pin Light",
      "Difference",  "Exclusion",    "Subtract",  "Divide",     "To Black",    "Mask",     "Mask Inverted"};
  return kNames[std::clamp(mode, 0, 21)];
}

const char* blendGroupHeading(int mode) {
  switch (mode) {
    case 0: return "Normal";
    case 1: return "Darken";
    case 5: return "Lighten";
    case 9: return "Contrast";
    case 15: return "Inversion";
    case 19: return "Special";
    default: return nullptr;
  }
}

void blendModePicker(PanelCtx& ctx, int layer, float width) {
  static const Seg key = lcKey("blendMode");
  UiTree& tree = *ctx.ui.ui;
  const Path& p = schema::slotKeyPath(layer, key);
  ControlCtx& cc = *ctx.controls;
  const BindState& bs = bindStateFor(cc, tree, p);
  if (bs.driven) {
    allowOverlay(cc);
    bindRangeStrip(cc, tree, p, "##blend", bs, ImVec2(width, 0.f), "%.0f", nullptr, false);
    mapOverlay(cc, tree, p);
  } else {
    const Property* prop = bs.own;
    const int current = shownBlendMode(prop ? prop->fval : 0.f);
    beginDrivenStyle(bs);
    allowOverlay(cc);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##blend", blendModeLabel(current), ImGuiComboFlags_HeightLargest)) {
      for (int m = 0; m < 22; ++m) {
        if (const char* heading = blendGroupHeading(m)) {
          if (m) ImGui::Separator();
          ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kLcMuted), "%s", heading);
        }
        ImGui::Indent();
        ImGui::PushID(m);
        if (ImGui::Selectable(blendModeLabel(m), m == current) && m != current) tree.setFloat(p, float(m));
        if (m == current) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
        ImGui::Unindent();
      }
      ImGui::EndCombo();
    }
    endDrivenStyle(bs);
    mapOverlay(cc, tree, p);
  }
  if (beginItemMenu("##blendbind")) {
    controlMenu(cc, tree, p, bs);
    ImGui::EndPopup();
  }
}

std::array<bool, 16> ontoPairTops(const StateTree& tree, int deck, int bank) {
  return ontoPairTops(schema::layerStack(tree, deck, bank));
}

std::array<bool, 16> ontoPairTops(const schema::LayerStack& st) {
  std::array<bool, 16> tops{};
  for (int i = 1; i < st.layers.count && i < 16; ++i)
    tops[std::size_t(i)] = st.ontoBelow[std::size_t(i)] && !tops[std::size_t(i - 1)];
  return tops;
}

const char* ontoBelowTooltip(int reason, bool on, bool pairTop, int belowNumber, std::string& out) {
  char buf[320];
  if (reason) {
    static constexpr const char* kReasons[] = {"",
                                               "No such layer",
                                               "The bottom layer has no layer below it",
                                               "The layer below is already composited onto its own layer below",
                                               "The layer above is already composited onto this one"};
    std::snprintf(buf, sizeof buf, "Onto below: unavailable \xE2\x80\x94 %s.", kReasons[std::clamp(reason, 1, 4)]);
    out.assign(buf);
    return out.c_str();
  }
  if (on && pairTop) {
    std::snprintf(buf, sizeof buf,
                  "Onto below: on \xE2\x80\x94 this layer is composited onto Layer %d first;\nthe pair lands on the "
                  "stack with Layer %d's blend mode and opacity.\nClick to turn it off.",
                  belowNumber, belowNumber);
    out.assign(buf);
    return out.c_str();
  }
  if (on)
    out.assign("Onto below: on but ignored \xE2\x80\x94 the layer below is already composited\nonto its own layer "
               "below. Click to turn it off.");
  else
    out.assign("Onto below: composite this layer onto the layer below first;\nthe pair then lands on the stack with "
               "the lower layer's\nblend mode and opacity.");
  return out.c_str();
}

OntoStack::OntoStack(const StateTree& tree, int deck, int side)
    : tree_(tree), deck_(deck), side_(side), version_(tree.version), stack_(schema::layerStack(tree, deck, side)) {}

const schema::LayerStack& OntoStack::current() {
  if (tree_.version != version_) {
    stack_ = schema::layerStack(tree_, deck_, side_);
    version_ = tree_.version;
  }
  return stack_;
}

void ontoBelowToggle(UiTree& tree, int layer, int belowPosition, const char* label, bool pairTop, OntoStack& stack) {
  const Path& p = schema::slotOntoBelowPath(layer);
  const Property* prop = tree.tree().findProp(p);
  const bool on = prop && prop->fval != 0.f;
  // One read of the stack serves every row's toggle (it was a read per row).
  const int reason = layer < 0 || layer > 255 ? 1 : schema::ontoBelowRefusal(stack.current(), layer % 16, !on);
  int colours = 0;
  if (on && pairTop) {
    ImGui::PushStyleColor(ImGuiCol_Button, kLcAccent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, (kLcAccent & 0x00FFFFFFu) | 0xDC000000u);
    ImGui::PushStyleColor(ImGuiCol_Text, packColor(10, 10, 12));
    colours = 3;
  } else if (on) {
    ImGui::PushStyleColor(ImGuiCol_Text, kLcMuted);
    colours = 1;
  }
  ImGui::BeginDisabled(reason != 0);
  if (ImGui::SmallButton(label)) tree.setFloat(p, on ? 0.f : 1.f);
  ImGui::EndDisabled();
  ImGui::PopStyleColor(colours);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    static std::string tip;  // kept: hovering allocates nothing once warm
    ImGui::SetTooltip("%s", ontoBelowTooltip(reason, on, pairTop, belowPosition + 1, tip));
  }
}

void ontoPairBrackets(const std::array<bool, 16>& pairTops, int count, const float* tops, const float* bottoms,
                      float x) {
  const float s = scale();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float thick = std::max(2.f * s, 1.f);
  const ImVec2 keep = ImGui::GetCursorScreenPos();
  bool drew = false;
  for (int i = 1; i < count && i < 16; ++i) {
    if (!pairTops[std::size_t(i)]) continue;
    const float y1 = std::floor((tops[i] + bottoms[i]) * 0.5f);
    const float y0 = std::floor((tops[i - 1] + bottoms[i - 1]) * 0.5f);
    const float x1 = x + 5.f * s;
    dl->AddLine(ImVec2(x, y1), ImVec2(x1, y1), kLcAccent, thick);
    dl->AddLine(ImVec2(x1, y1), ImVec2(x1, y0), kLcAccent, thick);
    dl->AddLine(ImVec2(x1, y0), ImVec2(x, y0), kLcAccent, thick);
    ImGui::SetCursorScreenPos(ImVec2(x, std::min(y0, y1)));
    ImGui::PushID(i);
    ImGui::InvisibleButton("##ontopair", ImVec2(std::max(1.f, x1 - x + thick), std::max(1.f, std::fabs(y0 - y1))));
    ImGui::PopID();
    drew = true;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Layer %d is composited onto Layer %d first (Onto below);\nthe pair lands on the stack with Layer %d's "
          "blend mode and opacity.",
          i + 1, i, i);
  }
  if (drew) ImGui::SetCursorScreenPos(keep);
}

void opacityFader(PanelCtx& ctx, const Path& path, const char* id, float width, float height) {
  UiTree& tree = *ctx.ui.ui;
  ControlCtx& cc = *ctx.controls;
  const BindState& bs = bindStateFor(cc, tree, path);
  const Property* prop = bs.own;
  const float stored = prop ? prop->fval : 1.f;
  ImGui::PushID(id);
  // The menu handle sits at the fader's top: reserved before the fader, drawn after it.
  cc.reserveHandle(ImVec2(width, height), true);
  if (bs.driven) {
    allowOverlay(cc);
    bindRangeStrip(cc, tree, path, id, bs, ImVec2(width, height), "%.2f", nullptr, true);
  } else {
    float v = stored;
    beginDrivenStyle(bs);
    allowOverlay(cc);
    const bool moved = ImGui::VSliderFloat(id, ImVec2(width, height), &v, 0.f, 1.f, "");
    endDrivenStyle(bs);
    if (moved && !ctrlHeld()) tree.setFloat(path, std::clamp(v, 0.f, 1.f));
    if (ctrlClickEdit()) ImGui::OpenPopup("##opvp");
    if (ImGui::IsItemHovered() && !overlayActive(cc)) ImGui::SetTooltip("opacity %.2f\n%s to type a value", v, "Ctrl+Click");
  }
  const ImVec2 faderMin = ImGui::GetItemRectMin(), faderMax = ImGui::GetItemRectMax();
  const bool faderHovered = ImGui::IsItemHovered(), faderActive = ImGui::IsItemActive();
  mapOverlay(cc, tree, path);
  if (!cc.pendingMenuPath.empty() && cc.pendingMenuPath == path) {
    ImGui::OpenPopup("##opvp");
    cc.pendingMenuPath.clear();
  }
  if (const std::optional<float> v = setValuePopup(cc, "##opvp", stored, 0.f, 1.f, "%.2f", true, nullptr))
    tree.setFloat(path, *v);
  ImGui::PopID();
  if (beginItemMenu("##opbind")) {
    controlMenu(cc, tree, path, bs);
    ImGui::EndPopup();
  }
  cc.menuHandle("##opbind", faderMin, faderMax, faderHovered, faderActive, true);
}

void autoMaskControl(PanelCtx& ctx, int target, float width) {
  static const Seg autoKey = lcKey("autoMask"), thKey = lcKey("autoMaskThreshold"), softKey = lcKey("autoMaskSoftness");
  if (target < 0 || target >= 512 || target % 2) return;
  UiTree& tree = *ctx.ui.ui;
  ControlCtx& cc = *ctx.controls;
  static Path p;  // the accessor answers from a slot the next call reuses
  p = schema::generatorKeyPath(target, autoKey);
  const BindState& bs = bindStateFor(cc, tree, p);
  const Property* prop = bs.own;
  const bool on = bs.driven ? bs.value >= 0.5f : (prop && prop->fval >= 0.5f);
  const bool bound = !bs.entries.empty();
  ImGui::SameLine();
  beginDrivenStyle(bs);
  const bool fill = on && !bound;
  if (fill) {
    ImGui::PushStyleColor(ImGuiCol_Button, kLcAccent);
    ImGui::PushStyleColor(ImGuiCol_Text, packColor(10, 10, 12));
  }
  allowOverlay(cc);
  if (ImGui::SmallButton("Auto##automask") && !bs.driven) tree.setFloat(p, on ? 0.f : 1.f);
  if (fill) ImGui::PopStyleColor(2);
  endDrivenStyle(bs);
  if (ImGui::IsItemHovered() && !overlayActive(cc))
    ImGui::SetTooltip("Auto Mask: %s \xE2\x80\x94 keys out black by luma", on ? "on" : "off");
  mapOverlay(cc, tree, p);
  if (beginItemMenu("##autobind")) {
    controlMenu(cc, tree, p, bs);
    ImGui::EndPopup();
  }
  if (!on) return;
  const float w = std::max((width - ImGui::GetStyle().ItemSpacing.x) / 2.f, 40.f * scale());
  paramSlider(cc, tree, schema::generatorKeyPath(target, thKey), "##amth", 0.f, 1.f, "th %.2f", 0, w);
  ImGui::SameLine();
  paramSlider(cc, tree, schema::generatorKeyPath(target, softKey), "##amsoft", 0.f, 0.25f, "soft %.3f", 0, w);
}

const CellsDragPayload* readCellsPayload(const void* data, int size) {
  if (!data || size != int(sizeof(CellsDragPayload))) return nullptr;
  const auto* p = static_cast<const CellsDragPayload*>(data);
  if (!std::memchr(p->label, 0, sizeof p->label) || !std::memchr(p->cells, 0, sizeof p->cells)) return nullptr;
  return p;
}

const CellsDragPayload* acceptCellsPayload(const void* data, int size) {
  const CellsDragPayload* p = readCellsPayload(data, size);
  return p && p->movable ? p : nullptr;
}

void layerCellsDragDrop(UiTree& tree, std::string_view label, int target, float cellHeight) {
  if (target < 0 || target >= 256 || target % 2) return;  // bank-0 content targets only
  const int layer = target / 2;
  const int deck = (layer % 128) / 16, slot = layer % 16;
  if (schema::deckMode(tree.tree(), deck) != 0) return;
  const float s = scale();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  // Drag source: not from an empty cell, nor from a playing clip's scrub bar.
  if (!slotIsEmpty(tree.tree(), target)) {
    const Property* plugin = tree.tree().findProp(schema::generatorPluginPath(target));
    const bool clip = plugin && isClipPath(plugin->sval);
    const bool onScrub = clip && ImGui::GetIO().MouseClickedPos[0].y >= a.y + cellHeight - 11.f * s;
    if (!onScrub && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      CellsDragPayload payload{};
      copyUtf8Cut(payload.label, sizeof payload.label, label);
      std::snprintf(payload.cells, sizeof payload.cells, "%d:0", slot);
      payload.deck = deck;
      payload.movable = 0;
      ImGui::SetDragDropPayload(kCellsPayloadType, &payload, sizeof payload);
      ImGui::TextUnformatted(payload.label);
      ImGui::TextDisabled("Drop on a Grid deck's cell to copy it there");
      ImGui::EndDragDropSource();
    }
  }
  if (ImGui::BeginDragDropTarget()) {
    const ImGuiPayload* peek = ImGui::GetDragDropPayload();
    const CellsDragPayload* cells =
        peek && peek->IsDataType(kCellsPayloadType) ? acceptCellsPayload(peek->Data, peek->DataSize) : nullptr;
    if (cells) {
      if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(
              kCellsPayloadType, ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
        ImGui::GetWindowDrawList()->AddRect(a, b, kLcOutline, 0.f, 0, std::max(1.f, std::round(2.f * s)));
        if (got->IsDelivery()) fireCellMove(tree, cells->deck, cells->cells, deck, slot, -1, true);
      }
    }
    ImGui::EndDragDropTarget();
  }
}

}  // namespace ovrak::ui
