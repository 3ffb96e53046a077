#include "ovrak/ui/ArtnetUi.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ovrak/StateTree.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::protocols::ui {
namespace {

constexpr const char* kAuDirs[] = {"In", "Out"};

float auPx(float unscaled) { return unscaled * ovrak::ui::scale(); }

void auProbe(const char* name) {
  if (ovrak::ui::probing()) ovrak::ui::probe(name);
}

// An integer cell without step buttons; true with the clamped value when edited.
bool auIntCell(const char* id, float width, int& value, int lo, int hi) {
  ImGui::SetNextItemWidth(auPx(width));
  const bool edited = ImGui::InputInt(id, &value, 0, 0);
  auProbe(id);
  value = std::clamp(value, lo, hi);
  return edited;
}

bool auWidthCombo(const char* id, int& width) {
  const std::vector<std::string>& names = ArtnetProtocol::widthNames();
  bool chosen = false;
  // Probed only while closed: an open popup is the last window, not the combo.
  if (!ImGui::BeginCombo(id, names[std::size_t(width)].c_str())) {
    auProbe(id);
  } else {
    for (int i = 0; i < int(names.size()); ++i)
      if (ImGui::Selectable(names[std::size_t(i)].c_str(), i == width)) {
        width = i;
        chosen = true;
      } else {
        auProbe(names[std::size_t(i)].c_str());
      }
    ImGui::EndCombo();
  }
  return chosen;
}

}  // namespace

ovrak::ui::ProtocolBadge ArtnetUi::entry() const {
  return {"artnet", "DMX", "D", 4, 0xFF3CE6B4u};  // R 180, G 230, B 60
}

const char* ArtnetUi::emptyEndpointsText() const {
  return "No universes yet.\nAdd one below \u2014 a desk is told where to send, so a row is\n"
         "configuration, never traffic.";
}

const std::vector<std::string>& ArtnetUi::modeNames() const { return artnetModeNames(); }

const std::string& ArtnetUi::universeName(const UiTree& tree, const std::string& slug) {
  static const KeyId kind = keys::intern("artnet");
  static const KeyId nameKey = keys::intern("name");
  const StateNode* endpoints = sectionNode(tree.tree(), kind, ProtocolSection::endpoints);
  const auto slugKey = keys::find(slug);
  const StateNode* endpoint = endpoints && slugKey ? endpoints->child(*slugKey) : nullptr;
  const Property* name = endpoint ? endpoint->prop(nameKey) : nullptr;
  return name && !name->sval.empty() ? name->sval : slug;
}

void ArtnetUi::drawEnable(ProtocolUiCtx& ctx) {
  const Path enabled = schema::protocolKeyPath(ctx.kind, "enabled");
  const Property* p = ctx.tree->tree().findProp(enabled);
  bool on = p && p->fval >= 0.5f;
  if (ImGui::Checkbox("Listen for Art-Net", &on)) ctx.tree->setFloat(enabled, on ? 1.f : 0.f);
  auProbe("Listen for Art-Net");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Opens UDP 6454 (the port the spec fixes). Off by\ndefault \u2014 Ovrak never listens on a network port\n"
        "you did not ask it to. Only the universes below\nmarked In are diffed; everything else is dropped\n"
        "on the two bytes that name it.");
  ImGui::SameLine();
  ImGui::TextDisabled("%s", on ? "port 6454" : "Not listening.");
}

void ArtnetUi::drawEndpointCells(ProtocolUiCtx& ctx, const std::string& slug, const StateNode& endpoint) {
  struct Cell {
    const char* id;
    const char* key;
    int max;
  };
  static constexpr Cell cells[] = {{"##net", "net", 127}, {"##subnet", "subnet", 15}, {"##universe", "universe", 15}};
  for (const Cell& c : cells) {
    ImGui::SameLine();
    int v = intOf(endpoint, c.key, 0);
    if (auIntCell(c.id, 52.f, v, 0, c.max))
      ctx.tree->setFloat(schema::protocolEndpointKeyPath(ctx.kind, slug, c.key), float(v));
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "net / subnet / universe, each 0-based.\nTogether they compose the 15-bit port address\nshown beside them.");
  ImGui::SameLine();
  ImGui::TextDisabled("\u2192 %d", int(ArtnetProtocol::portAddress(endpoint)));

  ImGui::SameLine();
  ImGui::SetNextItemWidth(auPx(70.f));
  int dir = std::clamp(intOf(endpoint, "dir", 0), 0, 1);
  if (ImGui::Combo("##unidir", &dir, kAuDirs, 2))
    ctx.tree->setFloat(schema::protocolEndpointKeyPath(ctx.kind, slug, "dir"), float(dir));
  auProbe("##unidir");
  if (dir != 1) return;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(auPx(110.f));
  char dest[64];
  const std::string text = textOf(endpoint, "dest");
  std::snprintf(dest, sizeof dest, "%s", text.c_str());
  if (ImGui::InputTextWithHint("##unidest", "broadcast", dest, sizeof dest))
    ctx.tree->setText(schema::protocolEndpointKeyPath(ctx.kind, slug, "dest"), dest);
  auProbe("##unidest");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Where this universe's frames go. Blank broadcasts to the LAN.");
}

void ArtnetUi::drawAddEndpoint(ProtocolUiCtx& ctx) {
  ImGui::SetNextItemWidth(auPx(140.f));
  ImGui::InputTextWithHint("##newuniname", "name (optional)\u2026", newName, sizeof newName);
  auProbe("##newuniname");
  ImGui::SameLine();
  auIntCell("##newnet", 52.f, newNet, 0, 127);
  ImGui::SameLine();
  auIntCell("##newsubnet", 52.f, newSubnet, 0, 15);
  ImGui::SameLine();
  auIntCell("##newuni", 52.f, newUniverse, 0, 15);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(auPx(70.f));
  ImGui::Combo("##newdir", &newDir, kAuDirs, 2);
  newDir = std::clamp(newDir, 0, 1);
  ImGui::SameLine();
  if (ImGui::Button("+ Add universe")) {
    using ovrak::ui::CommandArg;
    ctx.commands.fire(keys::intern("endpointAdd"),
                      {CommandArg(keys::intern("net"), float(newNet)),
                       CommandArg(keys::intern("subnet"), float(newSubnet)),
                       CommandArg(keys::intern("universe"), float(newUniverse)),
                       CommandArg(keys::intern("dir"), float(newDir)),
                       CommandArg(keys::intern("endpointName"), std::string(newName))});
    newName[0] = '\0';
  }
  auProbe("+ Add universe");

  ImGui::Separator();
  ImGui::TextUnformatted("Discovered nodes");
  ImGui::SameLine();
  ImGui::TextDisabled("(click one to fill the row above)");
  const std::vector<DiscoveredNode>& nodes = ctx.model->nodes;
  if (nodes.empty()) {
    ImGui::TextDisabled("None. Enable the listener \u2014 a node that answers a poll,\nor announces itself, appears here.");
    return;
  }
  for (const DiscoveredNode& node : nodes) {
    ImGui::PushID(node.key.c_str());
    ImGui::TextUnformatted(node.label.c_str());
    if (!node.tooltip.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", node.tooltip.c_str());
    const float indent = 1.6f * ImGui::GetFontSize();
    ImGui::Indent(indent);
    if (node.ports.empty()) ImGui::TextDisabled("no ports announced");
    for (std::size_t i = 0; i < node.ports.size(); ++i) {
      const DiscoveredPort& port = node.ports[i];
      ImGui::PushID(int(i));
      if (i > 0) ImGui::SameLine();
      const bool picked = ImGui::SmallButton((port.label + "##pick").c_str());
      if (ovrak::ui::probing()) ovrak::ui::probe(node.key + "/" + port.label);
      if (picked) {
        for (const auto& [key, value] : port.fields) {
          if (key == "net") newNet = value;
          else if (key == "subnet") newSubnet = value;
          else if (key == "universe") newUniverse = value;
        }
        if (newName[0] == '\0') std::snprintf(newName, sizeof newName, "%s", node.suggestedName.c_str());
      }
      ImGui::PopID();
    }
    ImGui::Unindent(indent);
    ImGui::PopID();
  }
}

void ArtnetUi::drawSendHead(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) {
  const std::string endpoint = textOf(send, "endpoint");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(auPx(130.f));
  const std::string preview = endpoint.empty() ? std::string("(no universe)") : universeName(*ctx.tree, endpoint);
  if (!ImGui::BeginCombo("##senduni", preview.c_str())) {
    auProbe("##senduni");
  } else {
    bool any = false;
    if (const StateNode* endpoints = ctx.tree->tree().findNode(schema::protocolEndpointsPath(ctx.kind)))
      for (const auto& [key, node] : endpoints->children) {
        const auto dirKey = keys::find("dir");
        const Property* dir = dirKey ? node.prop(*dirKey) : nullptr;
        if (!dir || intOf(node, "dir", 0) != 1) continue;
        any = true;
        const std::string& slug = keys::nameOf(key);
        const std::string label = universeName(*ctx.tree, slug);
        if (ImGui::Selectable(label.c_str(), slug == endpoint))
          ctx.tree->setText(schema::protocolSendKeyPath(ctx.kind, sendId, "endpoint"), slug);
        if (ovrak::ui::probing()) ovrak::ui::probe(label);
      }
    if (!any) {
      ImGui::TextDisabled("no Out universes");
      auProbe("no Out universes");
    }
    ImGui::EndCombo();
  }

  ImGui::SameLine();
  int channel = intOf(send, "channel", 1);
  if (auIntCell("##sendch", 64.f, channel, 1, 512))
    ctx.tree->setFloat(schema::protocolSendKeyPath(ctx.kind, sendId, "channel"), float(channel));
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "The channel this value lands on, 1-based the way a\ndesk numbers it. At 16-bit it takes this channel AND\n"
        "the next: MSB here, LSB there.");

  ImGui::SameLine();
  ImGui::SetNextItemWidth(auPx(88.f));
  int width = ArtnetProtocol::isSixteenBit(send) ? 1 : 0;
  if (auWidthCombo("##sendwidth", width))
    ctx.tree->setFloat(schema::protocolSendKeyPath(ctx.kind, sendId, "width"), float(width));
}

void ArtnetUi::drawSendFields(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) {
  struct Cell {
    const char* id;
    const char* key;
    float fallback;
  };
  static constexpr Cell cells[] = {{"##sendmin", "outMin", 0.f}, {"##sendmax", "outMax", 1.f}};
  for (const Cell& c : cells) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(auPx(70.f));
    const auto k = keys::find(c.key);
    const Property* p = k ? send.prop(*k) : nullptr;
    float v = p ? p->fval : c.fallback;
    if (ImGui::InputFloat(c.id, &v, 0.f, 0.f, "%.4g"))
      ctx.tree->setFloat(schema::protocolSendKeyPath(ctx.kind, sendId, c.key), v);
    auProbe(c.id);
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "The window on the VALUE that fills the channel:\noutMin reads 0, outMax reads full. Inverted\n"
        "(min above max) makes the light fall as it rises.");
}

void ArtnetUi::drawSendValue(ProtocolUiCtx&, const std::string&, const StateNode& send, const Property& target) {
  ImGui::Text("%.4g \u2192 %d", double(target.fval), ArtnetProtocol::sendChannelValue(send, target.fval));
}

void ArtnetUi::describeInputInto(const UiTree& tree, const StateNode& map, std::string& out) const {
  static const std::string noUniverse = "(no universe)";
  const auto endpointKey = keys::find("endpoint");
  const Property* endpoint = endpointKey ? map.prop(*endpointKey) : nullptr;
  out = endpoint && !endpoint->sval.empty() ? universeName(tree, endpoint->sval) : noUniverse;
  char tail[40];
  std::snprintf(tail, sizeof tail, " \u00B7 ch %d%s", intOf(map, "channel", 0),
                ArtnetProtocol::isSixteenBit(map) ? " \u00B7 16-bit" : "");
  out += tail;
}

bool ArtnetUi::drawMapFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map) {
  bool changed = false;
  const bool wide = ArtnetProtocol::isSixteenBit(map);
  const int last = wide ? 511 : 512;
  ImGui::SetNextItemWidth(auPx(140.f));
  int channel = intOf(map, "channel", 1);
  if (ImGui::InputInt("Channel", &channel, 1, 10)) {
    ctx.tree->setFloat(schema::protocolMapKeyPath(ctx.kind, mapId, "channel"), float(std::clamp(channel, 1, last)));
    changed = true;
  }
  auProbe("Channel");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("1-based, the way a desk numbers it (1\u2013%d here).", last);

  ImGui::SetNextItemWidth(auPx(140.f));
  int width = wide ? 1 : 0;
  if (auWidthCombo("Width", width)) {
    ctx.tree->setFloat(schema::protocolMapKeyPath(ctx.kind, mapId, "width"), float(width));
    const int limit = width == 1 ? 511 : 512;
    if (intOf(map, "channel", 1) > limit)
      ctx.tree->setFloat(schema::protocolMapKeyPath(ctx.kind, mapId, "channel"), float(limit));
    changed = true;
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "16-bit reads a CHANNEL PAIR, coarse first: this channel\nholds the MSB and the next one the LSB \u2014 how every\n"
        "desk and fixture profile spells a 16-bit pan.");
  return changed;
}

void ArtnetUi::drawInputRange(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int) {
  rangeSlider(map, ctx, mapId, "In min", "inMin", 0.f);
  rangeSlider(map, ctx, mapId, "In max", "inMax", 1.f);
}

}  // namespace ovrak::protocols::ui
