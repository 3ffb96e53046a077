#include "ovrak/ui/PadRow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/ColorField.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr const char* kPrChannelNames[4] = {"R", "G", "B", "A"};

float prUnit(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace

float buttonWidth(const std::string& text) {
  return ImGui::CalcTextSize(text.c_str(), nullptr, true).x + 2.f * ImGui::GetStyle().FramePadding.x;
}

bool padMenu(ControlCtx* ctx, UiTree& tree, const Path& path, const std::string& label, const std::string& id,
             float width, float height, bool highlighted) {
  const Property* prop = tree.tree().findProp(path);
  bool overlay = false;
  if (ctx && prop) {
    overlay = overlayActive(*ctx);
    allowOverlay(*ctx);
  }
  if (highlighted) {
    ImGui::PushStyleColor(ImGuiCol_Button, 0xFF403A3Au);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFFE7E4E4u);
  }
  if (!prop) ImGui::BeginDisabled();
  const std::string text = label + "###" + id;
  const bool clicked = ImGui::Button(text.c_str(), ImVec2(width, height));
  if (probing()) probe("pad/" + id);
  if (!prop) ImGui::EndDisabled();
  if (highlighted) ImGui::PopStyleColor(2);
  bool fired = false;
  if (clicked && !overlay && prop) {
    tree.fire(path);
    fired = true;
  }
  if (ctx && prop) {
    mapOverlay(*ctx, tree, path);
    ctx->flash.draw(tree, path);
    const std::string menu = id + "##padmenu";
    if (beginItemMenu(menu.c_str())) {
      learnMenuItems(*ctx, tree, path);
      ImGui::EndPopup();
    }
  }
  return fired;
}

bool colorParamRow(ControlCtx& ctx, UiTree& tree, ColorRowSpec& spec, bool* edited) {
  const int n = std::clamp(spec.count, 3, 4);
  const float s = scale();
  ImGui::PushID(spec.id);
  const ImGuiID rowKey = ImGui::GetID("##group");
  float value[4] = {0.f, 0.f, 0.f, 1.f};
  bool driven[4] = {false, false, false, false};
  const BindState* bs[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < n; ++i) {
    const ColorChannel& c = spec.channels[std::size_t(i)];
    bs[i] = &bindStateFor(ctx, tree, c.path);
    driven[i] = bs[i]->driven;
    value[i] = bs[i]->hasValue ? bs[i]->value : c.value;
  }
  bool wrote = false;
  const auto write = [&](int i, float v) {
    if (driven[i]) return;
    if (spec.setChannel) spec.setChannel(i, v);
    else tree.setFloat(spec.channels[std::size_t(i)].path, v);
    value[i] = v;
    wrote = true;
  };
  const auto markEdited = [edited] {
    if (edited) *edited = true;
  };

  const float fh = ImGui::GetFrameHeight();
  if (ImGui::ColorButton("##swatch", ImVec4(value[0], value[1], value[2], n == 4 ? value[3] : 1.f),
                         ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_AlphaPreviewHalf, ImVec2(fh, fh)))
    ImGui::OpenPopup("##picker");
  if (probing()) probe(std::string(spec.id) + "/swatch");
  if (ImGui::IsItemHovered() && GImGui->HoveredIdTimer >= 0.4f) ImGui::SetTooltip("Open the colour picker");

  const float inner = ImGui::GetStyle().ItemInnerSpacing.x;
  const float w = std::max((ImGui::CalcItemWidth() - fh - float(n) * inner) / float(n), 24.f * s);
  char format[16];
  for (int i = 0; i < n; ++i) {
    const ColorChannel& c = spec.channels[std::size_t(i)];
    ImGui::SameLine(0.f, inner);
    ImGui::PushID(i);
    allowOverlay(ctx);
    std::snprintf(format, sizeof format, "%s %%.2f", kPrChannelNames[i]);
    if (driven[i]) {
      if (bindRangeStrip(ctx, tree, c.path, "##ch", *bs[i], ImVec2(w, 0.f), format, nullptr, false) &&
          spec.onRangeEdited)
        spec.onRangeEdited(i);
    } else {
      float v = value[i];
      ImGui::SetNextItemWidth(w);
      const bool moved = ImGui::SliderFloat("##ch", &v, 0.f, 1.f, format, ImGuiSliderFlags_AlwaysClamp);
      const std::optional<float> def = c.defaultValue ? c.defaultValue : ctx.defaultFor(c.path);
      bool holding = false;
      const bool reset = ctx.resetGesture(ImGui::GetItemID(), def.has_value(), &holding);
      if (moved && !holding && prUnit(v) != value[i]) write(i, prUnit(v));
      if (ImGui::IsItemDeactivatedAfterEdit() && !holding) markEdited();
      if (reset && def) {
        if (prUnit(*def) != value[i]) write(i, prUnit(*def));
        markEdited();
      }
      std::optional<float> typed;
      SetValueSpec vs;
      vs.current = value[i];
      vs.format = "%.3f";
      vs.clamp = true;
      ctx.openMenuIfRequested(typed, c.path, false, "##vp", vs);
      if (typed) {
        if (prUnit(*typed) != value[i]) write(i, prUnit(*typed));
        markEdited();
      }
    }
    if (probing()) probe(std::string(spec.id) + "/" + kPrChannelNames[i]);
    mapOverlay(ctx, tree, c.path);
    if (beginItemMenu("##chmenu")) {
      ImGui::TextDisabled("%s \xC2\xB7 %s", spec.label ? spec.label : "Colour", kPrChannelNames[i]);
      ImGui::Separator();
      if (spec.channelMenu) spec.channelMenu(i, *bs[i]);
      else if (controlMenu(ctx, tree, c.path, *bs[i])) markEdited();
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  if (spec.label && *spec.label) {
    ImGui::SameLine(0.f, inner);
    ImGui::TextUnformatted(spec.label);
  }

  ImGui::SetNextWindowSizeConstraints(ImVec2(200.f * s, 0.f), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::BeginPopup("##picker")) {
    const bool appearing = ImGui::IsWindowAppearing();
    ColorFieldState& state = ctx.colorFields[rowKey];
    float colour[4] = {value[0], value[1], value[2], value[3]};
    const ColorFieldResult r = colorField(state, colour, n, driven, appearing);
    for (int i = 0; i < n; ++i) {
      if (colour[i] == value[i]) continue;
      const float v = prUnit(colour[i]);
      if (!driven[i] && v != value[i]) write(i, v);
    }
    for (int i = 0; i < n; ++i)
      if (driven[i])
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(bs[i]->color),
                           "%s is driven (%s) \xE2\x80\x94 the picker leaves it", kPrChannelNames[i],
                           bs[i]->label.empty() ? "bound" : bs[i]->label.c_str());
    if (r.released) markEdited();
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return wrote;
}

}  // namespace ovrak::ui
