#include "ovrak/ui/MidiUi.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "ovrak/StateTree.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::protocols::ui {
namespace {

void muProbe(const char* name) {
  if (ovrak::ui::probing()) ovrak::ui::probe(name);
}

bool muHasNumber(int type) { return type == 0 || type == 1 || type == 5; }

int muType(const StateNode& map) { return std::clamp(intOf(map, "msgType", 6), 0, 6); }

// Each "key<TAB>name" line of protocols/midi/outPorts; lines without a tab are skipped.
template <typename F>
void muEachPort(std::string_view list, F&& f) {
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    const std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos) f(line.substr(0, tab), line.substr(tab + 1));
  }
}

std::string_view muPortName(std::string_view list, std::string_view key, bool& found) {
  std::string_view name;
  found = false;
  muEachPort(list, [&](std::string_view k, std::string_view n) {
    if (!found && k == key) {
      found = true;
      name = n;
    }
  });
  return name;
}

// A slider in MIDI units (0..127) over a 0..1 prop.
void muUnitSlider(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, const char* label,
                  std::string_view key) {
  float v = floatOf(map, key, 0.f) * 127.f;
  fillLabelWidth(label);
  if (ImGui::SliderFloat(label, &v, 0.f, 127.f, "%.0f"))
    ctx.tree->setFloat(ctx.mapPath(mapId, key), std::clamp(v / 127.f, 0.f, 1.f));
  muProbe(label);
}

}  // namespace

ovrak::ui::ProtocolBadge MidiUi::entry() const {
  return {"midi", "MIDI", "M", 2, 0xFFFF82B4u};  // R 180, G 130, B 255
}

const char* MidiUi::emptyEndpointsText() const {
  return "No MIDI devices detected.\nConnect a controller \u2014 it appears here within ~1 s.";
}

const std::vector<std::string>& MidiUi::modeNames() const { return midiModeNames(); }

bool MidiUi::showsTraffic(const StateNode& endpoint) const { return floatOf(endpoint, "enabled", 0.f) >= 0.5f; }

void MidiUi::drawSendValue(ProtocolUiCtx&, const std::string&, const StateNode&, const Property& target) {
  drawSendValueText(target);
}

void MidiUi::drawEnable(ProtocolUiCtx& ctx) {
  static const Path enabled = schema::protocolKeyPath("midi", "enabled");
  const Property* p = ctx.tree->tree().findProp(enabled);
  bool on = !p || p->fval >= 0.5f;
  if (ImGui::Checkbox("Enable MIDI", &on)) ctx.tree->setFloat(enabled, on ? 1.f : 0.f);
  muProbe("Enable MIDI");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Off closes every device port at once. On opens only the\ndevices ticked below.");
}

void MidiUi::drawEndpointCells(ProtocolUiCtx& ctx, const std::string& slug, const StateNode& endpoint) {
  if (!showsTraffic(endpoint)) return;
  static const Path outPortsPath = schema::protocolKeyPath("midi", "outPorts");
  const Property* listProp = ctx.tree->tree().findProp(outPortsPath);
  const std::string_view list = listProp ? std::string_view(listProp->sval) : std::string_view();
  const std::string& outPort = textOf(endpoint, "outPort");
  const std::string& feedbackTo = textOf(endpoint, "feedbackTo");

  bool found = false;
  const std::string_view autoName = muPortName(list, feedbackTo, found);
  char autoLabel[192];
  if (!autoName.empty())
    std::snprintf(autoLabel, sizeof autoLabel, "Auto \u00B7 %.*s", int(autoName.size()), autoName.data());
  else
    std::snprintf(autoLabel, sizeof autoLabel, "Auto (same name)");
  const std::string_view outName = muPortName(list, outPort, found);
  const bool absent = !outPort.empty() && !found;
  char absentLabel[192];
  std::snprintf(absentLabel, sizeof absentLabel, "%s (absent)", outPort.c_str());
  char shown[192];
  if (outPort.empty()) std::snprintf(shown, sizeof shown, "%s", autoLabel);
  else if (absent) std::snprintf(shown, sizeof shown, "%s", absentLabel);
  else std::snprintf(shown, sizeof shown, "%.*s", int(outName.size()), outName.data());

  ImGui::SameLine();
  ImGui::SetNextItemWidth(170.f * ovrak::ui::scale());
  if (!ImGui::BeginCombo("##outport", shown)) {
    muProbe("##outport");
  } else {
    if (ImGui::Selectable(autoLabel, outPort.empty()))
      ctx.tree->setText(ctx.endpointPath(slug, "outPort"), std::string());
    muProbe("auto");
    if (absent) {
      ImGui::Selectable(absentLabel, true);  // shows what is stored; nothing to pick
      muProbe("absent");
    }
    muEachPort(list, [&](std::string_view key, std::string_view name) {
      // The key after "##" keeps equal names apart.
      char label[320];
      std::snprintf(label, sizeof label, "%.*s##%.*s", int(name.size()), name.data(), int(key.size()), key.data());
      if (ImGui::Selectable(label, key == outPort))
        ctx.tree->setText(ctx.endpointPath(slug, "outPort"), std::string(key));
      if (ovrak::ui::probing()) ovrak::ui::probe(std::string("port/") + std::string(key));
    });
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Where Ovrak sends fader positions back for this device.\nAuto = the output port with the same name as "
        "this one\n(the number Windows adds to a port name is ignored).\nPick an output only when the controller "
        "names it differently.");
}

void MidiUi::describeInputInto(const UiTree&, const StateNode& map, std::string& out) const {
  const int type = muType(map);
  out = midiMessageTypeNames()[std::size_t(type)];
  if (type == 6) return;
  char tail[64];
  int n = 0;
  if (muHasNumber(type)) n += std::snprintf(tail + n, sizeof tail - std::size_t(n), " %d", intOf(map, "number", 0));
  const int channel = intOf(map, "channel", 0);
  if (channel != 0) n += std::snprintf(tail + n, sizeof tail - std::size_t(n), " \u00B7 Ch %d", channel);
  else n += std::snprintf(tail + n, sizeof tail - std::size_t(n), " \u00B7 Ch Any");
  const int device = intOf(map, "endpoint", 0);
  if (device != 0) std::snprintf(tail + n, sizeof tail - std::size_t(n), " \u00B7 Dev %d", device);
  else std::snprintf(tail + n, sizeof tail - std::size_t(n), " \u00B7 Any Dev");
  out += tail;
}

bool MidiUi::drawMapFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map) {
  bool changed = false;
  const std::vector<std::string>& types = midiMessageTypeNames();
  const int type = muType(map);
  if (!ImGui::BeginCombo("Type", types[std::size_t(type)].c_str())) {
    muProbe("Type");
  } else {
    for (int i = 0; i < int(types.size()); ++i) {
      if (ImGui::Selectable(types[std::size_t(i)].c_str(), i == type)) {
        ctx.tree->setFloat(ctx.mapPath(mapId, "msgType"), float(i));
        changed = true;
      }
      muProbe(types[std::size_t(i)].c_str());
    }
    ImGui::EndCombo();
  }

  const float s = ovrak::ui::scale();
  ImGui::SetNextItemWidth(120.f * s);
  int channel = intOf(map, "channel", 0);
  if (ImGui::InputInt("Channel (0=Any)", &channel, 1, 1)) {
    ctx.tree->setFloat(ctx.mapPath(mapId, "channel"), float(std::clamp(channel, 0, 16)));
    changed = true;
  }
  muProbe("Channel (0=Any)");

  ImGui::BeginDisabled(!muHasNumber(type));
  ImGui::SetNextItemWidth(120.f * s);
  int number = intOf(map, "number", 0);
  if (ImGui::InputInt("Note/CC #", &number, 1, 10)) {
    ctx.tree->setFloat(ctx.mapPath(mapId, "number"), float(std::clamp(number, 0, 127)));
    changed = true;
  }
  ImGui::EndDisabled();
  muProbe("Note/CC #");
  return changed;
}

void MidiUi::drawInputRange(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) {
  if (mode >= 1 && mode <= 5) return;  // relative, toggle and momentary read no range
  muUnitSlider(ctx, mapId, map, "In min", "inMin");
  muUnitSlider(ctx, mapId, map, "In max", "inMax");
}

void MidiUi::drawModeFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) {
  if (mode < 1 || mode > 3) return;
  float v = floatOf(map, "sensitivity", 0.01f);
  fillLabelWidth("Sensitivity");
  if (ImGui::SliderFloat("Sensitivity", &v, 0.001f, 0.1f, "%.3f"))
    ctx.tree->setFloat(ctx.mapPath(mapId, "sensitivity"), std::clamp(v, 0.001f, 0.1f));
  muProbe("Sensitivity");
}

}  // namespace ovrak::protocols::ui
