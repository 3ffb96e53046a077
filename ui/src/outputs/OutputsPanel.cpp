// The outputs window's body.
#include "ovrak/ui/OutputsPanel.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "ovrak/DeckSchema.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr std::uint32_t kOpAmber = packColor(0xF2, 0xBF, 0x33);
constexpr std::uint32_t kOpGrey = packColor(0xA1, 0xA1, 0xAA);
constexpr std::uint32_t kOpGreen = packColor(0x3C, 0xDC, 0x5A);
constexpr std::uint32_t kOpBlue = packColor(0x46, 0x96, 0xF0);

const Path& opKey(int slot, const char* key) { return schema::outputKeyPath(slot, Seg(keys::intern(key))); }

const Property* opProp(const StateTree& tree, int slot, const char* key) { return tree.findProp(opKey(slot, key)); }

int opRounded(const Property* p, int fallback) { return p ? schema::roundedValue(p->fval) : fallback; }

void opText(std::uint32_t color, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

void opTooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

const Path& opAddCommand() {
  static const Path p = paths::parse("outputs/commands/outputAdd");
  return p;
}

// A full-width combo over an option property; nothing without the property or its options.
void opOptionCombo(UiTree& tree, const Path& p, const char* id, const char* tooltip) {
  const Property* prop = tree.tree().findProp(p);
  if (!prop || !prop->optionNames || prop->optionNames->empty()) return;
  const auto& names = *prop->optionNames;
  const int current = std::clamp(int(schema::roundedValue(prop->fval)), 0, int(names.size()) - 1);
  ImGui::SetNextItemWidth(-1.f);
  if (ImGui::BeginCombo(id, names[std::size_t(current)].c_str())) {
    for (int i = 0; i < int(names.size()); ++i) {
      ImGui::PushID(i);
      if (ImGui::Selectable(names[std::size_t(i)].c_str(), i == current) && i != current) tree.setFloat(p, float(i));
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (probing()) probe(std::string("output/") + (id + 2));
  if (tooltip) opTooltip(tooltip);
}

void opSizeRow(UiTree& tree, int slot) {
  const float w = 90.f * scale();
  for (int i = 0; i < 2; ++i) {
    const Path& p = opKey(slot, i ? "height" : "width");
    const Property* prop = tree.tree().findProp(p);
    int v = prop ? schema::roundedValue(prop->fval) : 0;
    ImGui::SetNextItemWidth(w);
    if (ImGui::DragInt(i ? "##outh" : "##outw", &v, 1.f, 16, 16384, "%d") && prop)
      tree.setFloat(p, float(std::clamp(v, 16, 16384)));
    if (i == 0) {
      ImGui::SameLine();
      ImGui::TextUnformatted("\xC3\x97");
      ImGui::SameLine();
    }
  }
}

std::string opDeckName(const StateTree& tree, int deck) { return deckDisplayName(tree, deck); }

}  // namespace

std::string outputLabel(const StateTree& tree, int output) {
  std::string label;
  appendOutputLabel(label, tree, output);
  return label;
}

void appendOutputLabel(std::string& out, const StateTree& tree, int output) {
  const Property* name = opProp(tree, output, "name");
  if (name && !name->sval.empty()) {
    out.append(name->sval);
    return;
  }
  char digits[16];
  out.append("Output ").append(digits, std::to_chars(digits, digits + sizeof digits, output + 1).ptr);
}

bool outputLive(const StateTree& tree, int output) {
  const Property* live = opProp(tree, output, "live");
  return live ? live->fval >= 0.5f : output == 0;
}

const char* outputKindName(int kind) {
  static constexpr const char* kNames[5] = {"Off", "Window", "Syphon", "Spout", "NDI"};
  return kNames[std::clamp(kind, 0, 4)];
}

void keepOutputSelection(OutputsPanelState& state, const StateTree& tree) {
  if (state.pendingAdd >= 0) {
    if (outputLive(tree, state.pendingAdd)) {
      state.pendingAdd = -1;
    } else {
      static const Path added = paths::parse("outputs/commands/addedOutput");
      const Property* p = tree.findProp(added);
      const std::string& now = p ? p->sval : std::string();
      if (now != state.addedSeen) {
        int slot = -1;
        const auto r = std::from_chars(now.data(), now.data() + now.size(), slot);
        if (r.ec != std::errc() || r.ptr != now.data() + now.size()) slot = -1;
        if (slot >= 0 && slot <= 7) state.selected = slot;
        state.pendingAdd = -1;
      }
    }
  }
  if (state.pendingAdd < 0 && !outputLive(tree, state.selected))
    for (int o = 0; o < 8; ++o)
      if (outputLive(tree, o)) {
        state.selected = o;
        break;
      }
}

void describeDelivery(DeliveryReadout& out, const OutputStatus* status, bool engineStarted, int kind, int output) {
  out.count = 0;
  out.offerWindow = false;
  auto add = [&out](DeliveryLine::Tone tone, const char* format, auto... args) {
    DeliveryLine& line = out.lines[std::size_t(out.count++)];
    line.tone = tone;
    std::snprintf(line.text, sizeof line.text, format, args...);
  };
  if (!engineStarted) {
    add(DeliveryLine::grey, "%s", "Engine starting\xE2\x80\xA6");
  } else if (status && status->presented) {
    if (status->kind >= 2 && !status->name.empty())
      add(DeliveryLine::green, "Publishing \"%s\"  \xC2\xB7  %d x %d", status->name.c_str(), status->width,
          status->height);
    else
      add(DeliveryLine::green, "Delivering %d x %d", status->width, status->height);
    add(DeliveryLine::plain, "%.1f fps  \xC2\xB7  %.2f ms present%s", double(status->fps), double(status->ms),
        status->vsync ? " (incl. V-sync wait)" : "");
    add(DeliveryLine::plain, "%llu delivered  \xC2\xB7  %llu dropped", static_cast<unsigned long long>(status->frames),
        static_cast<unsigned long long>(status->dropped));
    if (status->genlocked) {
      if (status->refreshHz > 0.f)
        add(DeliveryLine::blue, "Genlocked to the display's refresh (%.0f Hz).", double(status->refreshHz));
      else
        add(DeliveryLine::blue, "%s", "Genlocked \xE2\x80\x94 the swap is the engine's clock.");
    } else if (!status->note.empty()) {
      add(DeliveryLine::grey, "%s", status->note.c_str());
    }
    if (status->receivers == 0) add(DeliveryLine::grey, "%s", "No application is receiving it yet.");
    else if (status->receivers > 0) add(DeliveryLine::blue, "%s", "A receiving application is attached.");
  } else if (status && !status->error.empty()) {
    add(DeliveryLine::amber, "%s", status->error.c_str());
    if (status->dropped > 0)
      add(DeliveryLine::grey, "%llu frames dropped", static_cast<unsigned long long>(status->dropped));
  } else if (kind == 0) {
    add(DeliveryLine::grey, "Output %d is off \xE2\x80\x94 nothing is shown anywhere yet", output + 1);
    out.offerWindow = true;
  } else {
    add(DeliveryLine::grey, "%s", "No output attached.");
  }
}

void outputsPanel(OutputsPanelState& state, UiTree& tree, const OutputsPanelInput& input) {
  const StateTree& st = tree.tree();
  keepOutputSelection(state, st);
  const int o = std::clamp(int(state.selected), 0, 7);
  int live = 0;
  for (int i = 0; i < 8; ++i) live += outputLive(st, i) ? 1 : 0;

  // The live outputs, "+" and "Remove".
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    if (!outputLive(st, i)) continue;
    if (!first) ImGui::SameLine();
    first = false;
    ImGui::PushID(i);
    if (ImGui::RadioButton(outputLabel(st, i).c_str(), i == o)) state.selected = i;
    if (probing()) probe("output/pick" + std::to_string(i));
    ImGui::PopID();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(live >= 8);
  if (ImGui::SmallButton("+##addout")) {
    int slot = -1;
    for (int i = 0; i < 8 && slot < 0; ++i)
      if (!outputLive(st, i)) slot = i;
    if (slot >= 0) {
      static const Path added = paths::parse("outputs/commands/addedOutput");
      const Property* p = st.findProp(added);
      state.addedSeen = p ? p->sval : std::string();
      state.pendingAdd = slot;
      state.selected = slot;
    }
    tree.fire(opAddCommand());
  }
  ImGui::EndDisabled();
  if (probing()) probe("output/add");
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Add an output (up to %d).", 8);
  ImGui::SameLine();
  ImGui::BeginDisabled(live < 2);
  if (ImGui::SmallButton("Remove##rmout")) {
    static const KeyId removeKey = keys::intern("removeOutput");
    static const Path commands = paths::parse("outputs/commands");
    CommandRef(tree, commands).fireArgs(keys::intern("outputRemove"), {CommandArg(removeKey, float(o))});
    state.pendingAdd = -1;
  }
  ImGui::EndDisabled();
  if (probing()) probe("output/remove");
  opTooltip(live < 2 ? "The last output cannot be removed." : "Remove this output. Its settings are kept in the slot.");

  // Routing.
  ImGui::Separator();
  ImGui::TextUnformatted("Routing:");
  const Property* routing = opProp(st, o, "routing");
  const bool mapping = !routing || routing->fval >= 0.5f;
  if (ImGui::RadioButton("Mapping", routing && routing->fval >= 0.5f)) tree.setFloat(opKey(o, "routing"), 1.f);
  opTooltip("The mapping set's slices feed this output\n(falling back to the deck below while the set is empty).");
  ImGui::SameLine();
  if (ImGui::RadioButton("Deck", routing && routing->fval < 0.5f)) tree.setFloat(opKey(o, "routing"), 0.f);
  if (probing()) probe("output/routeDeck");
  char text[512];
  std::snprintf(text, sizeof text, "One deck's composite feeds this output directly.\nBindable at outputs/%d/routing.", o);
  opTooltip(text);
  ImGui::SameLine();
  const int deck = std::clamp(opRounded(opProp(st, o, "deck"), 0), 0, 7);
  std::string preview = opDeckName(st, deck);
  if (!schema::isDeckLive(st, deck)) preview = "(" + preview + " gone)";
  ImGui::SetNextItemWidth(110.f * scale());
  if (ImGui::BeginCombo("##outdeck", preview.c_str())) {
    for (int d = 0; d < 8; ++d) {
      if (!schema::isDeckLive(st, d)) continue;
      ImGui::PushID(d);
      if (ImGui::Selectable(opDeckName(st, d).c_str(), d == deck) && d != deck) tree.setFloat(opKey(o, "deck"), float(d));
      if (probing()) probe("output/deck" + std::to_string(d));
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (probing()) probe("output/deck");
  std::snprintf(text, sizeof text,
                "Which deck this output shows (bindable at\noutputs/%d/deck \xE2\x80\x94 a MIDI deck cut for free).", o);
  opTooltip(text);
  if (const Property* ov = opProp(st, o, "deckOverride"); ov && ov->fval >= 0.f) {
    ImGui::TextWrapped("Overridden: showing %s", opDeckName(st, std::clamp(opRounded(ov, 0), 0, 7)).c_str());
    std::snprintf(text, sizeof text,
                  "A transient override (outputs/%d/deckOverride) \xE2\x80\x94 the Library's\nweight pass. Never saved; "
                  "the stored deck returns when it clears.",
                  o);
    opTooltip(text);
  }

  // Size.
  if (mapping) {
    opSizeRow(tree, o);
    ImGui::SameLine();
    ImGui::TextWrapped("mapping canvas");
    opTooltip("A Mapping-routed output renders its mapping at its own size \xE2\x80\x94\nthe canvas its slices are "
              "placed on (and the size its deck is\nscaled to while the mapping has no slices).");
  } else {
    opOptionCombo(tree, opKey(o, "resMode"), "##outres",
                  "Follow deck delivers the deck at its own size, untouched;\nCustom scales it into this output's own "
                  "size (aspect-preserving).");
    const Property* res = opProp(st, o, "resMode");
    if (res && res->fval >= 0.5f) {
      opSizeRow(tree, o);
    } else {
      const schema::PixelSize size = schema::outputSize(st, o);
      ImGui::Text("%d\xC3\x97%d", size.width, size.height);
    }
  }

  // Sink.
  ImGui::Separator();
  ImGui::TextUnformatted("Sink:");
  const Property* kindProp = opProp(st, o, "kind");
  const int kind = kindProp ? std::clamp(int(schema::roundedValue(kindProp->fval)), 0, 4) : 0;
  if (kindProp) {
    ImGui::SetNextItemWidth(-1.f);
    if (ImGui::BeginCombo("##OutKind", outputKindName(kind))) {
      for (int k : {0, 1, 3, 4}) {
        ImGui::PushID(k);
        if (ImGui::Selectable(outputKindName(k), k == kind) && k != kind) tree.setFloat(opKey(o, "kind"), float(k));
        if (probing()) probe(std::string("output/kind/") + outputKindName(k));
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (probing()) probe("output/kind");
    opTooltip("Off costs nothing at all \xE2\x80\x94 no window, no blit, no fence.\nWindow puts the composition on a "
              "display.\nSpout publishes it as a shared GPU texture to other apps.\nNDI publishes it over the network "
              "to NDI receivers\n(Resolume, OBS, hardware).");
    if (kind == 2) {
      opText(kOpAmber, "Syphon is macOS-only \xE2\x80\x94 it cannot run on this system.");
      opText(kOpGrey, "The setting is kept; nothing is delivered here.");
    }
  }

  // Tap.
  ImGui::Separator();
  ImGui::TextUnformatted("Tap:");
  opOptionCombo(tree, opKey(o, "tap"), "##OutTap",
                "Which rendered surface this output carries. v1 has one:\nthe composition \xE2\x80\x94 the final fold, "
                "exactly what the Monitor's\nOutput mode shows.");

  if (kind >= 2) {
    ImGui::Separator();
    ImGui::TextUnformatted("Publish as:");
    const Path& namePath = opKey(o, "serverName");
    const std::string pathText = paths::toText(namePath);
    const Property* name = st.findProp(namePath);
    if (state.namePath != pathText || !state.nameActive) {
      state.namePath = pathText;
      std::snprintf(state.nameBuffer.data(), state.nameBuffer.size(), "%s", name ? name->sval.c_str() : "Ovrak");
    }
    ImGui::SetNextItemWidth(-1.f);
    const bool enter = ImGui::InputText("##OutServerName", state.nameBuffer.data(), state.nameBuffer.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (probing()) probe("output/serverName");
    state.nameActive = ImGui::IsItemActive();
    if ((enter || ImGui::IsItemDeactivatedAfterEdit()) && name) tree.setText(namePath, state.nameBuffer.data());
    std::snprintf(text, sizeof text,
                  "The name other applications see in their %s picker.\nChanging it restarts the server, so it is "
                  "applied when you\npress Enter or click away \xE2\x80\x94 not while you type.",
                  outputKindName(kind));
    opTooltip(text);
    opText(kOpGrey, "Published at this output's size \xE2\x80\x94 the receiving\napplication scales and paces it.");
  } else {
    state.namePath.clear();
    state.nameActive = false;
  }

  if (kind <= 1) {
    ImGui::Separator();
    ImGui::TextUnformatted("Display:");
    const int n = std::max(0, opRounded(opProp(st, o, "display"), 0));
    const std::vector<OutputDisplayInfo> none;
    const std::vector<OutputDisplayInfo>& displays = input.displays ? *input.displays : none;
    const auto describe = [](int i, const OutputDisplayInfo& d) {
      std::string s = std::to_string(i + 1) + ": " + d.name + "  " + std::to_string(d.width) + "x" +
                      std::to_string(d.height);
      if (d.refreshRate > 0) s += " @" + std::to_string(d.refreshRate) + "Hz";
      if (d.primary) s += "  (primary)";
      return s;
    };
    const bool attached = n < int(displays.size());
    const std::string shown = attached ? describe(n, displays[std::size_t(n)])
                                       : "Display " + std::to_string(n + 1) + " (not attached)";
    ImGui::SetNextItemWidth(-1.f);
    if (ImGui::BeginCombo("##OutDisplay", shown.c_str())) {
      for (int i = 0; i < int(displays.size()); ++i) {
        ImGui::PushID(i);
        if (ImGui::Selectable(describe(i, displays[std::size_t(i)]).c_str(), i == n) && i != n)
          tree.setFloat(opKey(o, "display"), float(i));
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (probing()) probe("output/display");
    if (!attached) {
      opText(kOpAmber, "That display is not attached \xE2\x80\x94 falling back to the primary.");
      opText(kOpGrey, "The choice is remembered; replug it and the output goes back.");
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Window mode:");
    opOptionCombo(tree, opKey(o, "mode"), "##OutMode",
                  "Windowed \xE2\x80\x94 a normal window, for rehearsal and desk work.\nBorderless \xE2\x80\x94 "
                  "undecorated, filling the display. The live mode:\n  instant in and out, no display-mode "
                  "switch.\nFullscreen \xE2\x80\x94 exclusive; lowest latency on some stacks, but mode\n  switches are "
                  "slow and fragile mid-show.\n\nEsc over the output window returns it to Windowed.");
    const Property* vsync = opProp(st, o, "vsync");
    bool on = !vsync || vsync->fval >= 0.5f;
    if (ImGui::Checkbox("V-sync", &on)) tree.setFloat(opKey(o, "vsync"), on ? 1.f : 0.f);
    if (probing()) probe("output/vsync");
    opTooltip("On for projectors and screens: no tearing, and the swap can pace\nthe whole engine (see Pacing). Off for "
              "LED processors and capture\npipelines that want frames as fast as the engine makes them \xE2\x80\x94 and\n"
              "for measuring engine headroom.");
    ImGui::Separator();
    ImGui::TextUnformatted("Scaling:");
    opOptionCombo(tree, opKey(o, "scaling"), "##OutScaling",
                  "How the output's image lands on the display.\nFit letterboxes, Fill crops, Stretch ignores "
                  "aspect,\n1:1 centers unscaled.");
    ImGui::TextUnformatted("Filter:");
    opOptionCombo(tree, opKey(o, "filter"), "##OutFilter",
                  "Nearest matters for pixel-mapped LED content: upscaling must\nmean fat pixels, not smear.");
    ImGui::Separator();
    ImGui::TextUnformatted("Pacing:");
    opOptionCombo(
        tree, opKey(o, "pacing"), "##OutPacing",
        "Auto \xE2\x80\x94 genlock when the window sink has V-sync on, free-run otherwise.\nFree-run \xE2\x80\x94 the "
        "engine paces itself to project/engineFps; the output\n  shows whatever is newest.\nGenlock \xE2\x80\x94 the "
        "output's V-sync IS the engine's frame clock: every\n  rendered frame is scanned out exactly once, latency is "
        "minimal and\n  constant, and the engine never renders a frame nobody displays.\n  project/engineFps then "
        "reads as \"follow the display\".");
  }

  // Delivery.
  ImGui::Separator();
  ImGui::TextUnformatted("Delivery:");
  DeliveryReadout& readout = state.delivery;
  describeDelivery(readout, input.statuses[std::size_t(o)], input.engineStarted, kind, o);
  static constexpr std::uint32_t kToneColors[] = {0, kOpGrey, kOpGreen, kOpBlue, kOpAmber};
  for (int i = 0; i < readout.count; ++i) {
    const DeliveryLine& line = readout.lines[std::size_t(i)];
    if (line.tone == DeliveryLine::plain) ImGui::TextUnformatted(line.text);
    else opText(kToneColors[line.tone], line.text);
  }
  if (readout.offerWindow) {
    if (ImGui::Button("Open output window")) tree.setFloat(opKey(o, "kind"), 1.f);
    if (probing()) probe("output/open");
  }
}

}  // namespace ovrak::ui
