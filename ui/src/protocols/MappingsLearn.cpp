// The learn view of the mappings window: every address of the picked control
// with the maps that drive it, what else drives it, and the buttons to
// re-learn, move, remove or add a map.
#include <imgui.h>

#include <cmath>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/MappingsWindow.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::protocols::ui {
namespace {

constexpr std::uint32_t kMlDim = 0xFFAAA1A1u;

void mlProbe(std::string_view name) {
  if (ovrak::ui::probing()) ovrak::ui::probe(name);
}

// protocols/<kind>/maps/<mapId>, found key by key so that nothing is built.
const StateNode* mlMapNode(const UiTree& tree, const ProtocolUi& u, const std::string& mapId) {
  static const KeyId protocols = keys::intern("protocols"), maps = keys::intern("maps");
  const auto id = keys::find(mapId);
  const StateNode* p = tree.tree().root.child(protocols);
  const StateNode* kind = p ? p->child(keys::intern(u.entry().name)) : nullptr;
  const StateNode* list = kind ? kind->child(maps) : nullptr;
  return list && id ? list->child(*id) : nullptr;
}

// The chips of the classes that drive the prop but are none of the listed maps.
void mlAlsoDriven(const StateTree& tree, const ovrak::ui::ControlCtx& c, const Path& path, const Property& p,
                  ovrak::ui::BindState& out) {
  out = ovrak::ui::BindState();
  out.path = path;
  const int hard = int(BindClass::Hard);
  for (int j = 0; j < kBindSlots; ++j) {
    const PathId source = p.binds[std::size_t(j)];
    if (!source) continue;
    if (p.binds[std::size_t(hard)] && j != hard) continue;
    if (const ovrak::ui::ProtocolBadge* b = ovrak::ui::protocolByBindClass(j))
      if (!ovrak::ui::mapIdOfSource(source, keys::intern(b->name)).empty()) continue;
    ovrak::ui::BindEntry e;
    e.bindClass = BindClass(j);
    e.source = source;
    e.name = ovrak::ui::bindSourceName(source, c.frame.entities);
    e.missing = !ovrak::ui::sourceUsable(tree, j, source);
    e.color = e.missing ? ovrak::ui::kBrokenBindColor : ovrak::ui::bindColor(source);
    e.active = true;
    out.entries.push_back(std::move(e));
  }
  out.driven = !out.entries.empty();
}

}  // namespace

MappingsWindows::LearnTexts& MappingsWindows::learnTexts(const UiTree& tree, ovrak::ui::ControlCtx& c,
                                                         int protocol) {
  LearnTexts& l = learn_;
  const ovrak::ui::LearnClick& pick = *c.frame.lastLearnClick;
  if (l.version == tree.tree().version && l.count == pick.count && l.protocol == protocol) return l;
  l.version = tree.tree().version;
  l.count = pick.count;
  l.protocol = protocol;
  const Path& picked = *pick.control;
  l.title = describePath ? describePath(picked) : paths::toText(picked);
  l.addrs = c.controlAddresses(picked, true);
  l.addrTexts.clear();
  l.attached.assign(l.addrs.size(), {});
  l.also.assign(l.addrs.size(), {});
  for (std::size_t i = 0; i < l.addrs.size(); ++i) {
    const Path& path = l.addrs[i].path;
    l.addrTexts.push_back(paths::toText(path));
    auto& attached = l.attached[i];
    const Property* p = tree.tree().findProp(path);
    if (p) {
      for (ProtocolUi* u : uis) {
        const ovrak::ui::ProtocolBadge e = u->entry();
        if (e.bindClass < 0 || e.bindClass >= kBindSlots) continue;
        const PathId source = p->binds[std::size_t(e.bindClass)];
        if (!source) continue;
        std::string id = ovrak::ui::mapIdOfSource(source, keys::intern(e.name));
        if (!id.empty()) attached.emplace_back(u, std::move(id));
      }
      mlAlsoDriven(tree.tree(), c, path, *p, l.also[i]);
    }
    if (c.frame.mapsByTarget && !c.frame.mapsByTarget->empty())
      if (const std::optional<PathId> id = PathId::find(path)) {
        const auto it = c.frame.mapsByTarget->find(*id);
        if (it != c.frame.mapsByTarget->end())
          for (const ovrak::ui::MapRef& r : it->second) {
            const ovrak::ui::ProtocolBadge* b = ovrak::ui::registeredProtocol(r.protocol);
            ProtocolUi* u = b ? findUi(b->name) : nullptr;
            if (u) attached.emplace_back(u, r.mapId);
          }
      }
  }
  return l;
}

void MappingsWindows::learnView(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models,
                                ovrak::ui::ControlCtx& c) {
  UiTree& tree = *panel.ui.ui;
  const float s = ovrak::ui::scale();
  const int n = c.frame.mapProtocol ? *c.frame.mapProtocol : 0;
  const ovrak::ui::ProtocolBadge* learnProtocol = ovrak::ui::registeredProtocol(n);
  const std::uint32_t accent = ovrak::ui::protocolColor(n);
  const LearnTexts& l = learnTexts(tree, c, n);
  const ovrak::ui::LearnClick& pick = *c.frame.lastLearnClick;

  bool listening = false;
  if (c.frame.learnTarget && *c.frame.learnTarget)
    for (const ovrak::ui::ControlAddress& a : l.addrs) listening = listening || a.path == **c.frame.learnTarget;

  // The chosen map: the last selected one, else the first listed.
  const std::pair<ProtocolUi*, std::string>* chosen = nullptr;
  for (const auto& list : l.attached)
    for (const auto& m : list) {
      const auto sel = selectedMap.find(m.first->entry().name);
      if (sel != selectedMap.end() && sel->second == m.second) chosen = &m;
    }
  if (!chosen)
    for (const auto& list : l.attached)
      if (!list.empty()) {
        chosen = &list.front();
        break;
      }

  // Title line.
  ImGui::TextColored(ImColor(0xFFF5F4F4u), "%s", l.title.c_str());
  const float reserve = 2.f * ImGui::GetStyle().FramePadding.x + ImGui::CalcTextSize("Editor\xE2\x80\xA6").x;
  if (!windowControls(accent, reserve)) {
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - reserve);
  }
  if (ImGui::SmallButton("Editor\xE2\x80\xA6")) {
    if (chosen) {
      const std::string kind = chosen->first->entry().name;
      selectedMap[kind] = chosen->second;
      currentTab = kind;
      selectTab = true;
    }
    editorForced = true;
  }
  mlProbe("Editor");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("The tabbed editor, until the next map-mode click.");

  // Status line.
  ImGui::TextColored(ImColor(kMlDim), "Learning:");
  ImGui::SameLine();
  ImGui::TextColored(ImColor(accent), "%s", ovrak::ui::protocolLabel(n));
  mlProbe("learning/protocol");
  if (listening) {
    ImGui::SameLine();
    const int alpha = int((std::sin(6.0 * ImGui::GetTime()) * 0.5 + 0.5) * 115.0 + 140.0);
    ImGui::TextColored(ImColor((accent & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24)), "listening\xE2\x80\xA6");
    mlProbe("listening");
  }
  ImGui::Separator();

  for (std::size_t i = 0; i < l.addrs.size(); ++i) {
    ImGui::PushID(int(i));
    const ovrak::ui::ControlAddress& a = l.addrs[i];
    ImGui::Separator();
    if (!a.label.empty())
      ImGui::TextUnformatted(a.label.c_str());
    else
      ImGui::TextUnformatted(i == 0 ? "This control" : l.addrTexts[i].c_str());
    if (pick.target == a.path) {
      ImGui::SameLine();
      ImGui::TextColored(ImColor(accent), "\xE2\x96\xB8 next learn lands here");
      if (ovrak::ui::probing()) ovrak::ui::probe("lands/" + l.addrTexts[i]);
    }
    bool anyMap = false;
    for (const auto& [u, id] : l.attached[i]) {
      const StateNode* node = mlMapNode(tree, *u, id);
      if (!node) continue;
      anyMap = true;
      const std::string& kind = u->entry().name;
      listing_ = true;
      mapRow(panel, tree, *u, id, *node);
      listing_ = false;
      ImGui::PushID(id.c_str());
      ImGui::Indent(16.f * s);
      ProtocolUiCtx& ctx = tabCtx(tree, *u, models);
      if (ImGui::SmallButton(u->learnLabel()))
        ctx.commands.fire(keys::intern("learnMap"), {ovrak::ui::CommandArg(keys::intern("mapId"), id)});
      if (ovrak::ui::probing()) ovrak::ui::probe(l.addrTexts[i] + "/" + id + "/learn");
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Re-learn this mapping from the next input.");
      if (l.addrs.size() >= 2) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Move to \xE2\x96\xB8")) ImGui::OpenPopup("##moveto");
        if (ovrak::ui::probing()) ovrak::ui::probe(l.addrTexts[i] + "/" + id + "/moveto");
        if (ImGui::BeginPopup("##moveto")) {
          for (std::size_t j = 0; j < l.addrs.size(); ++j) {
            if (j == i) continue;
            const std::string& label = l.addrs[j].label.empty() ? l.addrTexts[j] : l.addrs[j].label;
            if (ImGui::MenuItem(label.c_str())) {
              ovrak::ui::CommandRef(tree, schema::protocolSetCommandsPath())
                  .fire(keys::intern("assign"), {ovrak::ui::CommandArg(keys::intern("assignProtocol"), kind),
                                                 ovrak::ui::CommandArg(keys::intern("assignId"), id),
                                                 ovrak::ui::CommandArg(keys::intern("assignPath"), l.addrTexts[j])});
            }
            if (ovrak::ui::probing()) ovrak::ui::probe("moveto/" + label);
          }
          ImGui::EndPopup();
        }
      }
      ImGui::SameLine();
      if (ImGui::SmallButton("Remove")) {
        ctx.commands.fire(keys::intern("mapRemove"), {ovrak::ui::CommandArg(keys::intern("mapId"), id)});
        if (auto sel = selectedMap.find(kind); sel != selectedMap.end() && sel->second == id) sel->second.clear();
      }
      if (ovrak::ui::probing()) ovrak::ui::probe(l.addrTexts[i] + "/" + id + "/remove");
      ImGui::Unindent(16.f * s);
      ImGui::PopID();
    }
    if (l.also[i].driven) {
      ImGui::Indent(16.f * s);
      ImGui::TextColored(ImColor(kMlDim), "Also driven by");
      ovrak::ui::bindTooltip(c, l.also[i]);
      ImGui::Unindent(16.f * s);
    }
    if (!anyMap) {
      ImGui::Indent(16.f * s);
      if (ImGui::SmallButton("+ Learn here")) {
        ovrak::ui::CommandRef(tree, schema::protocolSetCommandsPath())
            .fire(keys::intern("learnArm"),
                  {ovrak::ui::CommandArg(keys::intern("learnPath"), l.addrTexts[i]),
                   ovrak::ui::CommandArg(keys::intern("learnProtocols"),
                                         learnProtocol ? learnProtocol->name : std::string())});
      }
      if (ovrak::ui::probing()) ovrak::ui::probe(l.addrTexts[i] + "/learnhere");
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Arm the next input on this address (%s).", ovrak::ui::protocolLabel(n));
      ImGui::Unindent(16.f * s);
    }
    ImGui::PopID();
  }

  // The chosen map's editor.
  if (!chosen) return;
  const StateNode* node = mlMapNode(tree, *chosen->first, chosen->second);
  if (!node) return;
  ImGui::Separator();
  ImGui::TextUnformatted("Mapping");
  ImGui::PushID("##detail");
  ProtocolUi& u = *chosen->first;
  mapEditor(panel, tabCtx(tree, u, models), u, chosen->second, *node);
  ImGui::PopID();
}

}  // namespace ovrak::protocols::ui
