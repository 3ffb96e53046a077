#include "ovrak/ui/ProtocolWindows.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>

#include "ovrak/StateTree.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/ui/ArtnetUi.h"
#include "ovrak/ui/MidiUi.h"
#include "ovrak/ui/OscUi.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::protocols::ui {
namespace {

constexpr const char* kPwDash = "\u2013";
constexpr int kPwMonitorLines = 6;

// Probes are named per row only while a test listens, so frames build no names.
void pwProbe(const std::string& slug, const char* item) {
  if (!ovrak::ui::probing()) return;
  ovrak::ui::probe(slug.empty() ? std::string(item) : slug + "/" + item);
}

const Property* pwProp(const StateNode& node, KeyId key) { return node.prop(key); }

struct PwKeys {
  KeyId present = keys::intern("present");
  KeyId enabled = keys::intern("enabled");
  KeyId name = keys::intern("name");
  KeyId ordinal = keys::intern("ordinal");
  KeyId mapAdd = keys::intern("mapAdd");
  KeyId learnMap = keys::intern("learnMap");
  KeyId mapEndpoint = keys::intern("mapEndpoint");
  KeyId endpointRemove = keys::intern("endpointRemove");
  KeyId endpointSlug = keys::intern("endpointSlug");
};
const PwKeys& pwKeys() {
  static const PwKeys k;
  return k;
}

int pwOrdinal(const StateNode& node) {
  const Property* p = pwProp(node, pwKeys().ordinal);
  return p ? int(std::lround(p->fval)) : 0;
}

}  // namespace

const std::vector<std::unique_ptr<ProtocolUi>>& protocolUis() {
  static const std::vector<std::unique_ptr<ProtocolUi>> list = [] {
    std::vector<std::unique_ptr<ProtocolUi>> v;
    v.push_back(std::make_unique<MidiUi>());
    v.push_back(std::make_unique<OscUi>());
    v.push_back(std::make_unique<ArtnetUi>());
    return v;
  }();
  return list;
}

void makeProtocolUis() {
  for (const auto& u : protocolUis()) ovrak::ui::registerProtocol(u->entry());
}

ProtocolUi* findProtocolUi(std::string_view name) {
  for (const auto& u : protocolUis())
    if (u->entry().name == name) return u.get();
  return nullptr;
}

KeyId protocolKeyOf(const ProtocolUi& ui) { return keys::intern(ui.entry().name); }

void ProtocolWindows::useMappings() {
  mappings.uis.clear();
  for (const std::unique_ptr<ProtocolUi>& u : protocolUis()) mappings.uis.push_back(u.get());
  mapRow = [this](ovrak::ui::PanelCtx& panel, ProtocolUi& u, const std::string& mapId, const StateNode& map) {
    return panel.ui.ui && mappings.mapRow(panel, *panel.ui.ui, u, mapId, map);
  };
  openMapping = [this](ovrak::ui::PanelShell& shell, const std::string& kind, const std::string& mapId) {
    mappings.openMapping(shell, kind, mapId);
  };
  sends = [](ProtocolUiCtx& ctx, ProtocolUi& u) { drawSends(ctx, u); };
}

void ProtocolWindows::setupBody(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models) {
  UiTree* tree = panel.ui.ui;
  if (!tree) return;
  const std::vector<std::unique_ptr<ProtocolUi>>& uis = protocolUis();
  // The contexts keep their command paths; only a new tree copy rebuilds them.
  if (tabsTree_ != tree || tabs_.size() != uis.size()) {
    tabs_.clear();
    for (const auto& u : uis) tabs_.push_back(makeProtocolUiCtx(*tree, *u, models));
    tabsTree_ = tree;
  }
  if (!ImGui::BeginTabBar("##protocols")) return;
  for (std::size_t i = 0; i < uis.size(); ++i) {
    ProtocolUi& u = *uis[i];
    const bool open = ImGui::BeginTabItem(u.title());
    if (ovrak::ui::probing()) ovrak::ui::probe(std::string("tab/") + u.title());
    if (!open) continue;
    ProtocolUiCtx& ctx = tabs_[i];
    ctx.model = &modelFor(models, ctx.kind);

    u.drawEnable(ctx);
    ImGui::Separator();
    const StateNode* endpoints = sectionNode(tree->tree(), ctx.kindKey, ProtocolSection::endpoints);
    if (!endpoints || endpoints->children.empty()) {
      ImGui::TextDisabled("%s", u.emptyEndpointsText());
      pwProbe({}, u.emptyEndpointsText());
    }
    pendingRemoval_.clear();
    if (endpoints)
      for (const auto& [slugKey, node] : endpoints->children) endpointRow(panel, ctx, u, slugKey, node);
    if (!pendingRemoval_.empty()) {
      ctx.commands.fire(pwKeys().endpointRemove,
                        {ovrak::ui::CommandArg(pwKeys().endpointSlug, std::string(pendingRemoval_))});
      pendingRemoval_.clear();
    }
    u.drawAddEndpoint(ctx);
    if (u.hasSends()) {
      ImGui::Separator();
      if (sends) sends(ctx, u);
    }
    ImGui::EndTabItem();
  }
  ImGui::EndTabBar();
}

void ProtocolWindows::endpointRow(ovrak::ui::PanelCtx& panel, ProtocolUiCtx& ctx, ProtocolUi& u, KeyId slugKey,
                                  const StateNode& node) {
  const PwKeys& k = pwKeys();
  const std::string& slug = keys::nameOf(slugKey);
  UiTree& tree = *ctx.tree;
  const float s = ovrak::ui::scale();
  const float f = ImGui::GetFontSize();
  ImGui::PushID(int(slugKey));

  const Property* presentProp = pwProp(node, k.present);
  const bool present = presentProp && presentProp->fval >= 0.5f;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float r = 0.3f * f;
  const ImVec2 centre(p.x + r + 2.f * s, p.y + 0.5f * f);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (present) draw->AddCircleFilled(centre, r, 0xFF5ADC3Cu);
  else draw->AddCircle(centre, r, 0xFF7A7171u, 0, std::max(1.f, std::floor(1.5f * s)));
  ImGui::Dummy(ImVec2(6.f * s + 2.f * r, f));
  ImGui::SameLine();

  const Property* enabledProp = pwProp(node, k.enabled);
  bool enabled = enabledProp && enabledProp->fval >= 0.5f;
  if (ImGui::Checkbox("##enabled", &enabled))
    tree.setFloat(ctx.endpointPath(slug, "enabled"), enabled ? 1.f : 0.f);
  pwProbe(slug, "enabled");

  char name[128];
  const Property* nameProp = pwProp(node, k.name);
  std::snprintf(name, sizeof name, "%s", nameProp ? nameProp->sval.c_str() : "");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140.f * s);
  if (ImGui::InputText("##name", name, sizeof name))
    tree.setText(ctx.endpointPath(slug, "name"), name);
  pwProbe(slug, "name");
  if (!present) {
    ImGui::SameLine();
    ImGui::TextDisabled("(absent)");
  }

  const int ordinal = pwOrdinal(node);
  if (u.numberedEndpoints()) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(104.f * s);
    char preview[64];
    char number[8];
    std::snprintf(number, sizeof number, "%d", ordinal);
    std::snprintf(preview, sizeof preview, "%s: %s", u.endpointNoun(), ordinal != 0 ? number : kPwDash);
    if (!ovrak::ui::fittedCombo("##ordinal", preview)) {
      pwProbe(slug, "ordinal");
    } else {
      int chosen = -1;
      if (ImGui::Selectable(kPwDash, ordinal == 0)) chosen = 0;
      pwProbe(slug, "ordinal/0");
      for (int n = 1; n <= 8; ++n) {
        std::snprintf(number, sizeof number, "%d", n);
        if (ImGui::Selectable(number, n == ordinal)) chosen = n;
        if (ovrak::ui::probing()) pwProbe(slug, (std::string("ordinal/") + number).c_str());
      }
      ImGui::EndCombo();
      if (chosen > 0)
        // A number belongs to one endpoint: whoever holds it now lets go.
        if (const StateNode* all = sectionNode(tree.tree(), ctx.kindKey, ProtocolSection::endpoints))
          for (const auto& [otherKey, other] : all->children)
            if (otherKey != slugKey && pwOrdinal(other) == chosen)
              tree.setFloat(ctx.endpointPath(keys::nameOf(otherKey), "ordinal"), 0.f);
      if (chosen >= 0) tree.setFloat(ctx.endpointPath(slug, "ordinal"), float(chosen));
    }
  }

  u.drawEndpointCells(ctx, slug, node);

  const int users = countEndpointUsers(tree, u, slug, ordinal);
  ImGui::SameLine();
  ImGui::BeginDisabled(users > 0 || present);
  if (ImGui::SmallButton(kPwDash)) pendingRemoval_ = slug;
  ImGui::EndDisabled();
  pwProbe(slug, "remove");
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    char tip[96];
    if (users == 0)
      std::snprintf(tip, sizeof tip, "%s",
                    present ? "Present right now \u2014 it would only reappear." : "Forget this row.");
    else
      std::snprintf(tip, sizeof tip, "%d mapping%s still read%s this row.\nMove or remove them first.", users,
                    users == 1 ? "" : "s", users == 1 ? "s" : "");
    ImGui::SetTooltip("%s", tip);
    if (ovrak::ui::probing()) pwProbe(slug, (std::string("tooltip/") + tip).c_str());
  }

  const float indent = 1.6f * f;
  ImGui::Indent(indent);
  if (u.showsTraffic(node)) {
    const auto it = ctx.model->monitor.find(u.trafficKey(slug, node));
    if (it == ctx.model->monitor.end() || it->second.empty()) {
      ImGui::TextDisabled("waiting for input\u2026");
      pwProbe(slug, "waiting for input\u2026");
    } else {
      const auto& lines = it->second;
      const int n = std::min<int>(kPwMonitorLines, int(lines.size()));
      for (int i = 0; i < n; ++i) {
        const MonitorLine& line = lines[lines.size() - 1 - std::size_t(i)];
        const auto alpha = std::uint32_t(int((1.f - (float(i) / float(n)) * 0.75f) * 255.f));
        ImGui::PushStyleColor(ImGuiCol_Text, (alpha << 24) | 0x00AAA1A1u);
        ImGui::TextUnformatted(line.text.c_str(), line.text.c_str() + line.text.size());
        ImGui::PopStyleColor();
        if (ovrak::ui::probing()) pwProbe(slug, ("line/" + line.text).c_str());
      }
    }
  }

  if (const StateNode* maps = sectionNode(tree.tree(), ctx.kindKey, ProtocolSection::maps))
    for (const auto& [mapKey, map] : maps->children) {
      if (!u.mapUsesEndpoint(map, slug, ordinal)) continue;
      const std::string& mapId = keys::nameOf(mapKey);
      bool clicked = false;
      ImGui::BeginGroup();  // the row, whoever draws it, is one item under the endpoint
      if (mapRow) {
        clicked = mapRow(panel, u, mapId, map);
      } else {
        ImGui::PushID(int(mapKey));
        u.describeInputInto(tree, map, lineText_);
        clicked = ImGui::Selectable(lineText_.c_str());
        ImGui::PopID();
      }
      ImGui::EndGroup();
      if (ovrak::ui::probing()) pwProbe(slug, ("map/" + mapId).c_str());
      if (clicked) {
        if (openMapping) openMapping(panel.shell, ctx.kind, mapId);
        else panel.shell.summon("protocolMaps");
      }
    }

  if (ImGui::SmallButton("+ Add mapping")) {
    ctx.commands.fire(k.mapAdd, {ovrak::ui::CommandArg(k.mapEndpoint, std::string(slug))});
    ctx.commands.fire(k.learnMap);
  }
  pwProbe(slug, "+ Add mapping");
  ImGui::Unindent(indent);
  ImGui::Separator();
  ImGui::PopID();
}

}  // namespace ovrak::protocols::ui
