#include "ovrak/ui/MapBridge.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/Help.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"
#include "ovrak/ui/WorkspaceStore.h"
#include "ShellImpl.h"

namespace ovrak::ui {
namespace {

const Path& mbLearnTargetPath() {
  static const Path p = paths::parse("protocols/learn/target");
  return p;
}

// A target text's path id when every key of it is known; answers are kept,
// so a steady frame parses nothing. Main thread.
std::optional<PathId> mbTargetId(const std::string& text) {
  static std::unordered_map<std::string, PathId> known;
  if (const auto it = known.find(text); it != known.end()) return it->second;
  const std::optional<Path> p = paths::find(text);
  if (!p) return std::nullopt;  // a key may be interned later: asked again next time
  if (known.size() > 4096) known.clear();
  const PathId id = PathId::of(*p);
  known.emplace(text, id);
  return id;
}

}  // namespace

void indexMappings(const StateTree& tree, MappedTargets& out) {
  if (out.size() > 4096) out.clear();  // too many stale targets: start over
  for (auto& [id, list] : out) list.clear();
  static const KeyId protocolsKey = keys::intern("protocols");
  static const KeyId mapsKey = keys::intern("maps");
  static const KeyId targetKey = keys::intern("target");
  const StateNode* protocols = tree.root.child(protocolsKey);
  if (!protocols) return;
  const std::vector<ProtocolBadge>& table = protocolTable();
  for (std::size_t n = 0; n < table.size(); ++n) {
    const std::optional<KeyId> name = keys::find(table[n].name);
    const StateNode* protocol = name ? protocols->child(*name) : nullptr;
    const StateNode* maps = protocol ? protocol->child(mapsKey) : nullptr;
    if (!maps) continue;
    for (const auto& [mapKey, map] : maps->children) {
      const Property* target = map.prop(targetKey);
      if (!target || target->sval.empty()) continue;
      const std::optional<PathId> id = mbTargetId(target->sval);
      if (!id) continue;
      std::vector<MapRef>& list = out[*id];
      list.emplace_back();
      list.back().protocol = int(n) + 1;
      list.back().mapId = keys::nameOf(mapKey);
    }
  }
}

void MapModeState::update(const StateTree& tree, bool spaceDown, bool textWanted) {
  const Property* p = tree.findProp(mbLearnTargetPath());
  const std::string_view text = p ? std::string_view(p->sval) : std::string_view();
  if (text != learnText_) {
    learnText_ = text;
    learnTarget.reset();
    if (!learnText_.empty()) learnTarget = paths::find(learnText_);
  }
  mapPeek = mapMode && spaceDown && !textWanted;
  if (!mapMode) {
    lastLearnClick.control.reset();
    lastLearnClick.target.clear();
  }
}

void MapModeState::cycleProtocol() {
  const int n = int(protocolTable().size());
  protocol = protocol < 0 || protocol > n ? 1 % (n + 1) : (protocol + 1) % (n + 1);
}

int mapsCornerFor(float minX, float minY, float maxX, float maxY, float workX, float workY, float workW,
                  float workH, float inset) {
  const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
  const float left = workX + inset, right = workX + workW - inset;
  const float top = workY + inset, bottom = workY + workH - inset;
  const auto dist2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  const float d[4] = {dist2(left, top), dist2(right, top), dist2(right, bottom), dist2(left, bottom)};
  if (d[3] > d[0] && d[3] > d[1] && d[3] > d[2]) return 3;
  if (d[2] > d[0] && d[2] > d[1]) return 2;
  if (d[1] > d[0]) return 1;
  return 0;
}

// The shell's side: the find answer, the map-mode update, the Protocol
// Mappings window following map mode, and the MAP and protocol chips.

namespace {

constexpr const char* kMbMapsWindow = "protocolMaps";

const Path& mbFindSerialPath() {
  static const Path p = paths::parse("protocols/find/serial");
  return p;
}
const Path& mbFindResultPath() {
  static const Path p = paths::parse("protocols/find/result");
  return p;
}

}  // namespace

void UiShell::showMapping(int protocol, const std::string& mapId) {
  mapsWindow.filterProtocol = protocol;
  mapsWindow.filterMapId = mapId;
  summon(kMbMapsWindow);
}

void UiShell::mapBridge(const UiTree& ui) {
  const StateTree& st = ui.tree();
  // The protocols' "Find by input" answer, once per serial.
  const Property* serial = st.findProp(mbFindSerialPath());
  const std::int64_t s = serial ? std::int64_t(std::llround(double(serial->fval))) : 0;
  if (s != lastFindSerial) {
    lastFindSerial = s;
    const Property* result = st.findProp(mbFindResultPath());
    const std::string_view text = result ? std::string_view(result->sval) : std::string_view();
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos && slash > 0 && slash + 1 < text.size()) {
      const int n = protocolNumber(text.substr(0, slash));
      if (n > 0) showMapping(n, std::string(text.substr(slash + 1)));
    }
  }

  const ImGuiIO& io = ImGui::GetIO();
  mapState.update(st, ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)), io.WantTextInput);

  // The mappings window follows the clicks of map mode.
  const bool open = isWindowShown(kMbMapsWindow);
  const LearnClick& click = mapState.lastLearnClick;
  const bool clicked = click.count != lastLearnSerial;
  const bool ended = lastMapMode && !mapState.mapMode;
  // The window's interface-library name, looked up only when a rule needs it.
  static const std::string name = [this] {
    const PanelDef* def = registry.find(kMbMapsWindow);
    return def ? def->imguiName() : std::string();
  }();
  ImGuiWindow* w = (clicked || ended) && !name.empty() ? ImGui::FindWindowByName(name.c_str()) : nullptr;
  const bool docked = w && impl_->dock.model.docked(name);
  if (clicked) {
    lastLearnSerial = click.count;
    if (mapState.mapMode && click.control && workspace) {
      if (!open) {
        summon(kMbMapsWindow);
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        mapsWindow.corner = mapsCornerFor(click.min[0], click.min[1], click.max[0], click.max[1], vp->WorkPos.x,
                                          vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y, 12.f * scale());
        mapsWindow.moveToCorner = true;
        mapsWindow.defaultSize = true;
      } else if (w && ((docked && impl_->dock.model.hiddenTab(name)) || w->Collapsed)) {
        summon(kMbMapsWindow);
      }
    }
  }
  if (ended && !mapsWindow.pinned && open && !docked) closeWindow(kMbMapsWindow);
  lastMapMode = mapState.mapMode;
  if (!isWindowShown(kMbMapsWindow)) mapsWindow.pinned = false;
  // While the mappings window is open, the control of the mapping under the
  // pointer there is lit. The kept path keeps its buffer between frames.
  int protocol = 0;
  if (!mapState.hoveredMapTarget) mapState.hoveredMapTarget.emplace();
  if (isWindowShown(kMbMapsWindow) &&
      impl_->protocolWindows.mappings.hoveredMapTarget(ui, *mapState.hoveredMapTarget, protocol)) {
    mapState.hoveredMapProtocol = protocol;
  } else {
    mapState.hoveredMapTarget.reset();
    mapState.hoveredMapProtocol = 0;
  }
}

// The placement a learn click asked for, before the window begins.
void placeMapsWindow(MapsWindowPlacement& m) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float s = scale(), inset = 12.f * s;
  if (m.moveToCorner) {
    const bool right = m.corner == 1 || m.corner == 2, bottom = m.corner == 2 || m.corner == 3;
    const ImVec2 pos(right ? vp->WorkPos.x + vp->WorkSize.x - inset : vp->WorkPos.x + inset,
                     bottom ? vp->WorkPos.y + vp->WorkSize.y - inset : vp->WorkPos.y + inset);
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always, ImVec2(right ? 1.f : 0.f, bottom ? 1.f : 0.f));
    m.moveToCorner = false;
  }
  if (m.defaultSize) {
    ImGui::SetNextWindowSize(ImVec2(420.f * s, 380.f * s), ImGuiCond_Always);
    m.defaultSize = false;
  }
}

float UiShell::mapChipsWidth() {
  const float pad = ImGui::GetStyle().FramePadding.x * 2.f;
  char label[24];
  std::snprintf(label, sizeof label, "  %s  ", protocolLabel(mapState.protocol));
  return ImGui::CalcTextSize(mapState.mapMode ? "  MAP: ON  " : "  MAP  ").x + pad + ImGui::CalcTextSize(label).x +
         pad + ImGui::GetStyle().ItemSpacing.x;
}

void UiShell::mapChips(float x) {
  const std::uint32_t colour = protocolColor(mapState.protocol);
  ImGui::SetCursorPosX(x);
  const bool on = mapState.mapMode;
  if (on) {
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF050505u);
  }
  const bool flip = ImGui::Button(on ? "  MAP: ON  ###mapChip" : "  MAP  ###mapChip");
  if (on) ImGui::PopStyleColor(4);
  probe("mapChip");
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(
        "Mapping mode: click any highlighted control, then move a\ncontrol on any enabled protocol to learn "
        "it.\nHold Space to navigate normally.");
    help::glossaryHint("Map mode");
    ImGui::EndTooltip();
  }
  if (flip) {
    mapState.mapMode = !mapState.mapMode;
    if (!mapState.mapMode) {
      mapState.lastLearnClick.control.reset();
      mapState.lastLearnClick.target.clear();
    }
  }
  ImGui::SameLine();
  char label[40];
  std::snprintf(label, 24, "  %s  ", protocolLabel(mapState.protocol));
  std::strncat(label, "###protocolChip", sizeof label - std::strlen(label) - 1);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  const bool cycle = ImGui::Button(label);
  ImGui::PopStyleColor();
  probe("protocolChip");
  if (ImGui::IsItemHovered()) {
    std::string names;
    for (int n = 0; n <= int(protocolTable().size()); ++n) {
      if (n) names += " \xE2\x86\x92 ";
      names += protocolLabel(n);
    }
    ImGui::SetTooltip(
        "Which protocols a click arms.\nAll arms every one at once \xE2\x80\x94 the first to speak wins.\nClick to "
        "cycle: %s",
        names.c_str());
  }
  if (cycle) mapState.cycleProtocol();
}

}  // namespace ovrak::ui
