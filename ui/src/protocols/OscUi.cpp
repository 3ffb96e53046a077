#include "ovrak/ui/OscUi.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovrak/StateTree.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::protocols::ui {
namespace {

float ouPx(float unscaled) { return unscaled * ovrak::ui::scale(); }

void ouProbe(const char* name) {
  if (ovrak::ui::probing()) ovrak::ui::probe(name);
}

// An integer field over a prop; an edit writes the clamped value.
bool ouIntField(UiTree& tree, const Path& path, const char* label, float width, int fallback, int lo, int hi) {
  const Property* p = tree.tree().findProp(path);
  int v = p ? int(std::lround(p->fval)) : fallback;
  ImGui::SetNextItemWidth(ouPx(width));
  const bool edited = ImGui::InputInt(label, &v, 0, 0);
  if (edited) tree.setFloat(path, float(std::clamp(v, lo, hi)));
  ouProbe(label);
  return edited;
}

bool ouOn(const UiTree& tree, const Path& path) {
  const Property* p = tree.tree().findProp(path);
  return p && p->fval >= 0.5f;
}

// Paths read every frame, built once.
struct OuPaths {
  Path enabled = schema::protocolKeyPath("osc", "enabled");
  Path port = schema::protocolKeyPath("osc", "port");
  Path direct = schema::protocolKeyPath("osc", "direct");
};
const OuPaths& ouPaths() {
  static const OuPaths p;
  return p;
}

}  // namespace

ovrak::ui::ProtocolBadge OscUi::entry() const {
  return {"osc", "OSC", "O", 3, 0xFFC878FFu};  // R 255, G 120, B 200
}

const char* OscUi::emptyEndpointsText() const {
  return "No peers yet.\nEnable the listener and send a message \u2014 the sender appears here.";
}

const std::vector<std::string>& OscUi::modeNames() const { return artnetModeNames(); }

const std::string& OscUi::trafficKey(const std::string& slug, const StateNode& endpoint) const {
  const std::string& host = textOf(endpoint, "host");
  return host.empty() ? slug : host;
}

void OscUi::drawSendValue(ProtocolUiCtx&, const std::string&, const StateNode&, const Property& target) {
  drawSendValueText(target);
}

void OscUi::drawEnable(ProtocolUiCtx& ctx) {
  UiTree& tree = *ctx.tree;
  const OuPaths& paths = ouPaths();
  bool listening = ouOn(tree, paths.enabled);
  if (ImGui::Checkbox("Listen for OSC", &listening)) tree.setFloat(paths.enabled, listening ? 1.f : 0.f);
  ouProbe("Listen for OSC");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Opens the UDP port below. Off by default \u2014 Ovrak never\nlistens on a network port you did not ask it "
        "to.");
  ImGui::SameLine();
  ouIntField(tree, paths.port, "Port", 120.f, 8000, 1, 65535);
  if (!listening) {
    ImGui::TextDisabled("Not listening.");
    ouProbe("Not listening.");
  }

  bool direct = ouOn(tree, paths.direct);
  if (ImGui::Checkbox("Direct tree addressing", &direct)) tree.setFloat(paths.direct, direct ? 1.f : 0.f);
  ouProbe("Direct tree addressing");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Turns every tree path into an OSC address\n(/sources/0/params/Color_Mix, spaces as '_').\nAnyone who can "
        "reach the listener can then write\nany parameter, which is why it is a second opt-in.");
  if (!direct) {
    ImGui::SameLine();
    ImGui::TextDisabled("(off \u2014 addresses serve mappings only)");
    ouProbe("(off \u2014 addresses serve mappings only)");
  }
}

void OscUi::drawEndpointCells(ProtocolUiCtx& ctx, const std::string& slug, const StateNode& endpoint) {
  const std::string& host = textOf(endpoint, "host");
  ImGui::SameLine();
  const bool present = floatOf(endpoint, "present", 0.f) >= 0.5f;
  if (present) ImGui::TextUnformatted(host.c_str(), host.c_str() + host.size());
  else ImGui::TextDisabled("%s  (quiet)", host.c_str());
  if (ovrak::ui::probing()) ovrak::ui::probe(present ? host : host + "  (quiet)");
  ImGui::SameLine();
  const float v = floatOf(endpoint, "outPort", 9000.f);
  int port = int(std::lround(v));
  ImGui::SetNextItemWidth(ouPx(110.f));
  if (ImGui::InputInt("Send to", &port, 0, 0))
    ctx.tree->setFloat(ctx.endpointPath(slug, "outPort"), float(std::clamp(port, 0, 65535)));
  ouProbe("Send to");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Where Ovrak echoes mapping values back to this peer,\nat this peer's own address. 0 = never send.");
}

void OscUi::drawAddEndpoint(ProtocolUiCtx& ctx) {
  ImGui::SetNextItemWidth(ouPx(180.f));
  ImGui::InputTextWithHint("##peerhost", "host or IP\u2026", peerHost, sizeof peerHost);
  ouProbe("##peerhost");
  ImGui::SameLine();
  ImGui::BeginDisabled(peerHost[0] == '\0');
  if (ImGui::Button("+ Add peer")) {
    static const KeyId endpointAdd = keys::intern("endpointAdd");
    static const KeyId endpointHost = keys::intern("endpointHost");
    ctx.commands.fire(endpointAdd, {ovrak::ui::CommandArg(endpointHost, std::string(peerHost))});
    peerHost[0] = '\0';
  }
  ImGui::EndDisabled();
  ouProbe("+ Add peer");
}

void OscUi::drawSendHead(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) {
  UiTree& tree = *ctx.tree;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(ouPx(120.f));
  char host[64];
  std::snprintf(host, sizeof host, "%s", textOf(send, "host").c_str());
  if (ImGui::InputTextWithHint("##host", "host or IP\u2026", host, sizeof host))
    tree.setText(ctx.sendPath(sendId, "host"), host);
  ouProbe("##host");

  ImGui::SameLine();
  int port = int(std::lround(floatOf(send, "port", 9000.f)));
  ImGui::SetNextItemWidth(ouPx(80.f));
  if (ImGui::InputInt("##port", &port, 0, 0))
    tree.setFloat(ctx.sendPath(sendId, "port"), float(std::clamp(port, 0, 65535)));
  ouProbe("##port");

  ImGui::SameLine();
  float rate = floatOf(send, "rateHz", 30.f);
  ImGui::SetNextItemWidth(ouPx(90.f));
  if (ImGui::InputFloat("Hz", &rate, 0.f, 0.f, "%.4g"))
    tree.setFloat(ctx.sendPath(sendId, "rateHz"), std::clamp(rate, 0.1f, 120.f));
  ouProbe("Hz");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "The most this send may send per second.\nIt sends only when the value CHANGES \u2014 there is\nno "
        "keepalive, so a still parameter is silent.");
}

void OscUi::drawSendFields(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) {
  // The hint is the address a blank field sends on.
  thread_local std::string hint;
  const std::string& path = textOf(send, "path");
  if (path.empty()) hint = "/\u2026";
  else pathToOscAddressInto(path, hint);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(ouPx(200.f));
  char address[192];
  std::snprintf(address, sizeof address, "%s", textOf(send, "address").c_str());
  if (ImGui::InputTextWithHint("##address", hint.c_str(), address, sizeof address))
    ctx.tree->setText(ctx.sendPath(sendId, "address"), address);
  ouProbe("##address");
  if (ovrak::ui::probing()) ovrak::ui::probe("hint/" + hint);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Blank sends on the path's own address\n(leading '/', spaces written as '_').");
}

void OscUi::describeInputInto(const UiTree&, const StateNode& map, std::string& out) const {
  const std::string& address = textOf(map, "address");
  out = address.empty() ? std::string_view("(no address)") : std::string_view(address);
  char tail[48];
  int n = 0;
  tail[0] = '\0';
  if (const int arg = intOf(map, "argIndex", 0); arg != 0)
    n += std::snprintf(tail + n, sizeof tail - std::size_t(n), " \u00B7 arg %d", arg);
  if (const int peer = intOf(map, "endpoint", 0); peer != 0)
    std::snprintf(tail + n, sizeof tail - std::size_t(n), " \u00B7 Peer %d", peer);
  out += tail;
}

bool OscUi::drawMapFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map) {
  bool changed = false;
  char address[192];
  std::snprintf(address, sizeof address, "%s", textOf(map, "address").c_str());
  fillLabelWidth("Address");
  if (ImGui::InputTextWithHint("Address", "/fader/1", address, sizeof address)) {
    ctx.tree->setText(ctx.mapPath(mapId, "address"), address);
    changed = true;
  }
  ouProbe("Address");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "An OSC 1.0 address PATTERN, matched against what arrives:\n  ?          one character\n  *          any run "
        "within one part\n  [a-z]      a character class ([!abc] negates)\n  {foo,bar}  alternatives\nNone of them "
        "cross a '/'. A learn writes the literal\naddress, which is a pattern that matches itself.");

  int arg = intOf(map, "argIndex", 0);
  ImGui::SetNextItemWidth(ouPx(120.f));
  if (ImGui::InputInt("Argument #", &arg, 1, 1)) {
    ctx.tree->setFloat(ctx.mapPath(mapId, "argIndex"), float(std::clamp(arg, 0, 15)));
    changed = true;
  }
  ouProbe("Argument #");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Which argument of the message drives this mapping,\ncounted in WIRE order (a string still occupies a slot).");
  return changed;
}

void OscUi::drawInputRange(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) {
  struct Cell {
    const char* label;
    const char* key;
    float fallback;
  };
  static constexpr Cell cells[] = {{"In min", "inMin", 0.f}, {"In max", "inMax", 1.f}};
  for (const Cell& c : cells) {
    if (c.fallback != 0.f) ImGui::SameLine();
    float v = floatOf(map, c.key, c.fallback);
    ImGui::SetNextItemWidth(ouPx(140.f));
    if (ImGui::InputFloat(c.label, &v, 0.f, 0.f, "%.4g"))
      ctx.tree->setFloat(ctx.mapPath(mapId, c.key), v);
    ouProbe(c.label);
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", mode == 0 ? "The argument range this mapping expects \u2014 a 0..127 fader\nreads 0 and "
                                        "127 here, and is echoed back in those units."
                                      : "In button modes these two only set the PRESS threshold:\nan argument at "
                                        "or above their midpoint is a press.");
}

}  // namespace ovrak::protocols::ui
