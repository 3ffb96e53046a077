#include "ovrak/ui/ProtocolUi.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ovrak/StateTree.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/protocols/ProtocolUiModel.h"

namespace ovrak::protocols::ui {
namespace {

const Property* puProp(const StateNode& node, std::string_view key) {
  const auto k = keys::find(key);
  return k ? node.prop(*k) : nullptr;
}

}  // namespace

const std::string& textOf(const StateNode& node, std::string_view key) {
  static const std::string empty;
  const Property* p = puProp(node, key);
  return p ? p->sval : empty;
}

float floatOf(const StateNode& node, std::string_view key, float fallback) {
  const Property* p = puProp(node, key);
  return p ? p->fval : fallback;
}

void drawSendValueText(const Property& target) { ImGui::Text("%.4g", double(target.fval)); }

int intOf(const StateNode& node, std::string_view key, int fallback) {
  const Property* p = puProp(node, key);
  return p ? static_cast<int>(std::lround(p->fval)) : fallback;
}

bool ProtocolUi::mapUsesEndpoint(const StateNode& map, const std::string& slug, int ordinal) const {
  if (numberedEndpoints()) return ordinal != 0 && intOf(map, "endpoint", 0) == ordinal;
  const Property* p = puProp(map, "endpoint");
  return p && p->sval == slug;
}

Path ProtocolUiCtx::path(std::string_view key) const { return schema::protocolKeyPath(kind, key); }
Path ProtocolUiCtx::endpointPath(std::string_view slug, std::string_view key) const {
  return schema::protocolEndpointKeyPath(kind, slug, key);
}
Path ProtocolUiCtx::mapPath(std::string_view mapId, std::string_view key) const {
  return schema::protocolMapKeyPath(kind, mapId, key);
}
Path ProtocolUiCtx::sendPath(std::string_view sendId, std::string_view key) const {
  return schema::protocolSendKeyPath(kind, sendId, key);
}

const StateNode* sectionNode(const StateTree& tree, KeyId kind, ProtocolSection section) {
  static const KeyId protocolsKey = keys::intern("protocols");
  static const KeyId sectionKeys[] = {keys::intern("endpoints"), keys::intern("maps"), keys::intern("sends")};
  const StateNode* protocols = tree.root.child(protocolsKey);
  const StateNode* node = protocols ? protocols->child(kind) : nullptr;
  return node ? node->child(sectionKeys[int(section)]) : nullptr;
}

int countEndpointUsers(const UiTree& tree, const ProtocolUi& ui, const std::string& slug, int ordinal) {
  const KeyId kind = keys::intern(ui.entry().name);
  int users = 0;
  if (const StateNode* maps = sectionNode(tree.tree(), kind, ProtocolSection::maps))
    for (const auto& [key, map] : maps->children) users += ui.mapUsesEndpoint(map, slug, ordinal) ? 1 : 0;
  if (ui.hasSends() && !ui.numberedEndpoints())
    if (const StateNode* sends = sectionNode(tree.tree(), kind, ProtocolSection::sends))
      for (const auto& [key, send] : sends->children) {
        const Property* p = puProp(send, "endpoint");
        users += p && p->sval == slug ? 1 : 0;
      }
  return users;
}

const ProtocolUiModel& modelFor(const std::vector<ProtocolUiModel>* models, const std::string& kind) {
  static const ProtocolUiModel empty;
  if (models)
    for (const ProtocolUiModel& m : *models)
      if (m.name == kind) return m;
  return empty;
}

ProtocolUiCtx makeProtocolUiCtx(UiTree& tree, const ProtocolUi& ui, const std::vector<ProtocolUiModel>* models) {
  const ovrak::ui::ProtocolBadge e = ui.entry();
  return ProtocolUiCtx{&tree, &modelFor(models, e.name), e.name, keys::intern(e.name),
                       ovrak::ui::CommandRef(tree, schema::protocolCommandsPath(e.name))};
}

void fillLabelWidth(const char* label) {
  const float w = ImGui::CalcTextSize(label, nullptr, true).x;
  ImGui::SetNextItemWidth(w == 0.f ? -1.f : -(w + ImGui::GetStyle().ItemInnerSpacing.x));
}

void rangeSlider(const StateNode& map, ProtocolUiCtx& ctx, const std::string& mapId, const char* label,
                 std::string_view key, float fallback) {
  const Property* p = puProp(map, key);
  float v = p ? p->fval : fallback;
  fillLabelWidth(label);
  if (ImGui::SliderFloat(label, &v, 0.f, 1.f, "%.3f"))
    ctx.tree->setFloat(schema::protocolMapKeyPath(ctx.kind, mapId, key), std::clamp(v, 0.f, 1.f));
}

}  // namespace ovrak::protocols::ui
