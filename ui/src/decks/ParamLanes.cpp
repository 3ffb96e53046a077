// Small pieces the deck windows share: the driven lanes under a loaded
// effect, the companions of a palette parameter, the clip chosen among
// dropped files and the clip playhead's paths.
#include "ovrak/ui/ParamLanes.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "ovrak/GeneratorResolver.h"
#include "ovrak/ParamRoles.h"
#include "ovrak/ParameterInfo.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/RouteSources.h"
#include "ovrak/ui/SharedAccessors.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr std::uint32_t kPlAccent = packColor(120, 190, 255);

void plLaneText(float x, float y, float width, float height, std::string_view text, bool dim) {
  const float s = scale();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ImVec2(x, y), ImVec2(x + width, y + height), true);
  drawSmallText(dl, ImVec2(x + 3.f * s, y - 1.f * s), width - 5.f * s, dim ? palette::secondaryText : palette::text, text);
  dl->PopClipRect();
}

}  // namespace

float laneHeight() { return 10.f * scale(); }

float drivenLaneValue(const ParameterInfo& parameter, float bound) {
  float low = 0.f, high = 1.f;
  if (parameter.type == 11) {
    const std::size_t options = parameter.options ? parameter.options->size() : 0;
    high = std::max(1.f, float(options) - 1.f);
  } else if (parameter.type < 0 || parameter.type > 4) {
    if (parameter.max > parameter.min) low = parameter.min, high = parameter.max;
  }
  const float v = (bound - low) / (high - low);
  return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}

void drivenLane(FxLaneCtx& lane, const Path& p, std::string_view label, float value) {
  ImGui::PushID(lane.id++);
  const float h = laneHeight();
  const float x = lane.x, y = lane.y, w = std::max(1.f, lane.width);
  lane.y += h;
  allowOverlay(*lane.controls);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  if (ImGui::InvisibleButton("##ctl", ImVec2(w, h))) lane.selectRequest = true;
  if (probing()) probe("lane/" + std::string(label));
  const bool hovered = ImGui::IsItemHovered();
  mapOverlay(*lane.controls, *lane.tree, p);
  const float v = std::isfinite(value) ? std::clamp(value, 0.f, 1.f) : 0.f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(0, 0, 0, 120));
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + v * w, y + h), (kPlAccent & 0x00FFFFFFu) | ((lane.dim ? 90u : 200u) << 24));
  if (!lane.narrow) plLaneText(x, y, w, h, label, lane.dim);
  if (hovered) ImGui::SetTooltip("%.*s %.2f (driven)", int(label.size()), label.data(), double(value));
  ImGui::PopID();
}

void routerSourceLane(FxLaneCtx& lane, const ParameterInfo& parameter) {
  ImGui::PushID(lane.id++);
  const float h = laneHeight();
  const float x = lane.x, y = lane.y, w = std::max(1.f, lane.width);
  lane.y += h;
  const StateTree& st = lane.tree->tree();
  static const Seg paramsKey(keys::intern("params"));
  // Kept between frames: their storage is reused once warm.
  static Path p;
  static std::string label;
  p.assign(lane.slotPath.begin(), lane.slotPath.end());
  p.push_back(paramsKey);
  p.push_back(Seg(parameter.key));
  const Property* prop = st.findProp(p);
  const std::string_view current = prop ? std::string_view(prop->sval) : std::string_view();
  const int state = effectRouteState(st, lane.effectSlot);
  const char* stateText = routeStateText(state);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  if (ImGui::InvisibleButton("##route", ImVec2(w, h))) ImGui::OpenPopup("##routepick");
  if (probing()) probe("lane/route");
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(0, 0, 0, hovered ? 160 : 120));
  label.assign("\xE2\x86\x92 ");
  const std::size_t arrow = label.size();
  appendRouteSourceLabel(label, st, current);
  if (!lane.narrow) plLaneText(x, y, w, h, label, state != 0 || lane.dim);
  if (hovered) {
    const char* name = label.c_str() + arrow;
    if (stateText)
      ImGui::SetTooltip("Router source \xE2\x80\x94 %s\n%s\nClick to pick", name, stateText);
    else
      ImGui::SetTooltip("Router source \xE2\x80\x94 %s\nClick to pick", name);
  }
  if (ImGui::BeginPopup("##routepick")) {
    if (std::optional<std::string> picked = routeSourceList(st, lane.views, current, state == 0); picked && prop) {
      lane.tree->setText(p, *picked);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

float drivenLanes(FxLaneCtx& lane, const StateNode* slot, const std::vector<ParameterInfo>* parameters) {
  const float top = lane.y;
  // Lanes follow the effect's parameter list: none while the effect is not loaded.
  if (!slot || !parameters) return 0.f;
  static const KeyId mixKey = keys::intern("mix"), paramsKey = keys::intern("params");
  const auto bound = [](const Property& p) {
    return std::any_of(p.binds.begin(), p.binds.end(), [](PathId b) { return bool(b); });
  };
  const StateNode* params = slot->child(paramsKey);
  // Kept between frames: its storage is reused once warm.
  static Path p;
  const auto driven = [&](const ParameterInfo& info, const Property& prop, std::string_view label) {
    if (!bound(prop)) return;
    p.assign(lane.slotPath.begin(), lane.slotPath.end());
    p.push_back(Seg(paramsKey));
    p.push_back(Seg(info.key));
    const BindState& bs = bindStateFor(*lane.controls, *lane.tree, p);
    if (bs.driven) drivenLane(lane, p, label, drivenLaneValue(info, bs.value));
  };
  for (const ParameterInfo& info : *parameters) {
    if (!info.visible || info.name == "Host Slices") continue;
    if (info.routerRole == std::uint8_t(RouterParamRole::RouterSource) ||
        routerParamRole(lane.generatorId, info) == std::uint8_t(RouterParamRole::RouterSource)) {
      routerSourceLane(lane, info);
      continue;
    }
    if (info.routerRole == std::uint8_t(RouterParamRole::Palette)) {
      paletteLane(lane, *parameters, info);
      continue;
    }
    if (const Property* prop = params ? params->prop(info.key) : nullptr)
      driven(info, *prop, info.label.empty() ? std::string_view(info.name) : std::string_view(info.label));
  }
  if (const Property* mix = slot->prop(mixKey); mix && bound(*mix)) {
    p.assign(lane.slotPath.begin(), lane.slotPath.end());
    p.push_back(Seg(mixKey));
    const BindState& bs = bindStateFor(*lane.controls, *lane.tree, p);
    if (bs.driven) drivenLane(lane, p, "mix", std::isfinite(bs.value) ? std::clamp(bs.value, 0.f, 1.f) : 0.f);
  }
  return lane.y - top;
}

namespace {

// name == the palette parameter's base + word; the base drops a trailing "Palette".
bool plIsCompanion(std::string_view name, std::string_view paletteName, std::string_view word) {
  constexpr std::string_view suffix = "Palette";
  const std::string_view base =
      paletteName.ends_with(suffix) ? paletteName.substr(0, paletteName.size() - suffix.size()) : paletteName;
  return name.size() == base.size() + word.size() && name.starts_with(base) && name.ends_with(word);
}

}  // namespace

std::string findCompanionParam(const std::vector<std::string>& names, std::string_view paletteName,
                           std::string_view word) {
  for (const std::string& n : names)
    if (plIsCompanion(n, paletteName, word)) return n;
  return {};
}

const PalettePaths& paletteParamPaths(const std::vector<ParameterInfo>& parameters, PathView slotPath,
                                      const ParameterInfo& parameter) {
  // Kept between calls: the paths' storage is reused once warm.
  static std::array<Path, 10> store;
  static PalettePaths out;
  static const Seg params(keys::intern("params")), mix(keys::intern("mix"));
  const auto paramPath = [&](Path& p, KeyId key) {
    p.assign(slotPath.begin(), slotPath.end());
    p.push_back(params);
    p.push_back(Seg(key));
  };
  out.at = {};
  paramPath(store[0], parameter.key);
  out.at[PalettePaths::text] = &store[0];
  store[1].assign(slotPath.begin(), slotPath.end());
  store[1].push_back(mix);
  out.at[PalettePaths::amount] = &store[1];  // the effect's mix is the palette's strength
  static constexpr int kSlots[8] = {PalettePaths::mode,   PalettePaths::keep,   PalettePaths::sorted,
                                    PalettePaths::stepped, PalettePaths::offset, PalettePaths::spread,
                                    PalettePaths::reverse, PalettePaths::blendWrap};
  for (std::size_t w = 0; w < 8; ++w) {
    for (const ParameterInfo& other : parameters) {
      if (!plIsCompanion(other.name, parameter.name, paletteCompanionWords()[w])) continue;
      paramPath(store[w + 2], other.key);
      out.at[std::size_t(kSlots[w])] = &store[w + 2];
      break;
    }
  }
  return out;
}

void paletteLane(FxLaneCtx& lane, const std::vector<ParameterInfo>& parameters, const ParameterInfo& parameter) {
  ImGui::PushID(lane.id++);
  const float h = laneHeight();
  const float x = lane.x, y = lane.y, w = std::max(1.f, lane.width);
  lane.y += h;
  const PalettePaths& paths = paletteParamPaths(parameters, lane.slotPath, parameter);
  static const PaletteRowOptions options = [] {
    PaletteRowOptions o;
    o.horizontal = true;
    return o;
  }();
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  const PaletteSnapshotView* view = lane.views ? findPaletteSnapshotView(*lane.views) : nullptr;
  TreePaletteStills stills(view, lane.stillTexture);
  paletteRow(*lane.tree, lane.controls, paths, w, h, lane.stillTexture ? &stills : nullptr, options);
  ImGui::PopID();
}

const std::array<const char*, 8>& paletteCompanionWords() {
  static const std::array<const char*, 8> words = {"Mode",   "Keep Brightness", "Sorted",  "Stepped",
                                                   "Offset", "Spread",          "Reverse", "Blend Wrap"};
  return words;
}

DroppedClip firstDroppedClip(const std::vector<std::string>& dropped,
                             const std::function<bool(const std::string&)>& reject) {
  if (dropped.empty()) return {};
  for (const std::string& p : dropped) {
    if (p.empty() || isRouterId(p) || p.ends_with(".tox") || p.ends_with(".fs") || !isClipPath(p)) continue;
    if (reject && reject(p)) continue;
    return {1, p};
  }
  return {2, {}};
}

bool isDirectoryPath(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

const Path& clipPositionParamPath(int generatorSlot) {
  static const std::array<Path, 512> table = [] {
    static const Seg params(keys::intern("params")), position(keys::intern("ovrak.position"));
    std::array<Path, 512> t;
    for (int i = 0; i < 512; ++i) t[std::size_t(i)] = paths::withSeg(schema::generatorKeyPath(i, params), position);
    return t;
  }();
  return table[std::size_t(std::clamp(generatorSlot, 0, 511))];
}

float unitPosition(float x, float left, float right) {
  if (!(left < right)) return 0.f;
  return std::clamp((x - left) / (right - left), 0.f, 1.f);
}

}  // namespace ovrak::ui

namespace ovrak::ui {

void clipScrubBar(UiTree& tree, int target, float x, float y, float width, float height, bool held, bool pressed) {
  if (target < 0 || target >= 512) return;
  const StateTree& st = tree.tree();
  const Property* plugin = st.findProp(schema::generatorPluginPath(target));
  if (!plugin || plugin->sval.empty() || sourceKindOf(plugin->sval) != SourceKind::Clip) return;
  const Property* position = st.findProp(schema::videoPositionPath(target));
  if (!position) return;
  const float s = scale();
  const float x0 = x + 1.f * s, x1 = x + width - 1.f * s;
  const float bottom = y + height - 1.f * s, top = bottom - 4.f * s;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(x0, top), ImVec2(x1, bottom), IM_COL32(0, 0, 0, 0xAA));
  const float f = std::isfinite(position->fval) ? std::clamp(position->fval, 0.f, 1.f) : 0.f;
  dl->AddRectFilled(ImVec2(x0, top), ImVec2(x0 + f * (x1 - x0), bottom), packColor(0xE4, 0xE4, 0xE7));
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID id = ImGui::GetID("##scrub");
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (pressed)
    storage->SetBool(id, m.x >= x0 && m.x <= x1 && m.y >= bottom - 10.f * s && m.y <= bottom + 1.f * s);
  if (!held) {
    storage->SetBool(id, false);
    return;
  }
  if (!storage->GetBool(id, false)) return;
  const float u = unitPosition(m.x, x0, x1);
  const Path& p = clipPositionParamPath(target);
  const Property* stored = st.findProp(p);
  if (!stored || stored->fval != u) tree.setFloat(p, u);
}

}  // namespace ovrak::ui
