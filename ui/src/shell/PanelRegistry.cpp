#include "ovrak/ui/PanelRegistry.h"

#include <imgui.h>

#include "ShellImpl.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/OutputsPanel.h"

namespace ovrak::ui {
namespace {

// Windows whose subsystem this build does not have yet.
void panelNotAvailable(UiShell&, PanelCtx&) { ImGui::TextDisabled("Not available in this build."); }

void panelNotepadBody(UiShell& shell, PanelCtx& ctx);
void panelDeckBody(UiShell& shell, PanelCtx& ctx);
void panelOutputBody(UiShell& shell, PanelCtx& ctx);
void panelProtocolSetupBody(UiShell& shell, PanelCtx& ctx);
void panelProtocolMapsBody(UiShell& shell, PanelCtx& ctx);
void panelProtocolMapsTick(UiShell& shell, PanelCtx& ctx, bool active);
void panelProtocolSetsBody(UiShell& shell, PanelCtx& ctx);
void panelHelpBody(UiShell& shell, PanelCtx& ctx) { shell.impl().help.body(ctx); }
void panelHelpTick(UiShell& shell, PanelCtx& ctx, bool open) { shell.impl().help.tick(ctx, open); }
void panelGlossaryBody(UiShell& shell, PanelCtx& ctx) { shell.impl().glossary.body(ctx); }
void panelStartBody(UiShell& shell, PanelCtx& ctx) { shell.impl().start.body(ctx); }
std::string panelDeckLabel(UiShell&, PanelCtx& ctx);

struct PanelRow {
  const char* id;
  const char* title;
  const char* name;
  float w, h;
  int section;
  const char* slug;
};

std::vector<BuiltinPanel> buildBuiltinPanels() {
  std::vector<BuiltinPanel> out;
  out.reserve(40);
  FeaturePanel d;
  const auto push = [&out, &d](void (*body)(UiShell&, PanelCtx&)) {
    BuiltinPanel b;
    b.def = d;
    b.body = body;
    out.push_back(std::move(b));
    d = FeaturePanel{};
  };
  for (int i = 0; i < 8; ++i) {
    d.id = "deck" + std::to_string(i);
    d.title = "Deck " + std::to_string(i + 1);
    d.imguiName = "###Deck" + std::to_string(i);
    d.defaultSize = {1200.f, 820.f};
    d.deck = i;
    d.section = 0;
    d.helpSlug = "deck";
    d.group = "Decks";
    d.titleFor = &panelTitleOfDeck;
    out.push_back({d, &panelDeckBody, &panelDeckLabel, nullptr});
    d = FeaturePanel{};
  }
  const PanelRow before[] = {{"library", "Library", "###Library", 0, 0, 0, "library"},
                             {"pluginInfo", "Plugin Info", "###PluginInfo", 0, 0, 0, "plugin-info"},
                             {"parameters", "Parameters", "###Parameters", 0, 0, 0, "parameters"},
                             {"macros", "Macros", "Macros", 0, 0, 0, "macros"}};
  for (const PanelRow& r : before) {
    d.id = r.id, d.title = r.title, d.imguiName = r.name, d.defaultSize = {r.w, r.h}, d.section = r.section;
    d.helpSlug = r.slug;
    push(&panelNotAvailable);
  }
  for (int i = 0; i < 4; ++i) {
    const std::string n = i ? std::to_string(i + 1) : std::string();
    d.id = "monitor" + n;
    d.title = i ? "Monitor " + n : std::string("Monitor");
    d.imguiName = "###Monitor" + n;
    d.deck = i;
    d.helpSlug = "monitor";
    d.group = "Monitors";
    push(&panelNotAvailable);
  }
  const PanelRow rows[] = {
      {"flow", "Flow", "Flow", 960, 600, 0, "flow"},
      {"cues", "Cues - experimental", "Cues - experimental", 980, 600, 0, "cues"},
      {"cueList", "Cue List - experimental", "Cue List - experimental", 720, 560, 0, "cue-list"},
      {"rundown", "Rundown - experimental", "Rundown - experimental", 760, 640, 0, "rundown"},
      {"cardBrowser", "Card Browser", "Card Browser", 720, 560, 0, "card-browser"},
      {"navigation", "Navigation", "Navigation", 560, 620, 0, "navigation"},
      {"notepad", "Notepad", "Notepad", 560, 480, 0, "notepad"},
      {"project", "Project", "Project", 0, 0, 2, "project"},
      {"shaderEditor", "Shader Editor", "###ShaderEditor", 760, 720, 2, "shader-editor"},
      {"output", "Output", "Output", 560, 680, 2, "output"},
      {"retargetClips", "Retarget Clips", "Retarget Clips", 720, 460, 2, "retarget-clips"},
      {"protocolSetup", "Protocol Setup", "Protocol Setup", 760, 620, 2, "protocol-setup"},
      {"protocolMaps", "Protocol Mappings", "Protocol Mappings", 960, 620, 2, "protocol-maps"},
      {"showManager", "Show Manager", "Show Manager", 560, 520, 3, "show-manager"},
      {"midiSets", "MIDI Sets", "MIDI Sets", 560, 420, 3, "midi-sets"},
      {"oscSets", "OSC Sets", "OSC Sets", 560, 420, 3, "osc-sets"},
      {"artnetSets", "Art-Net Sets", "Art-Net Sets", 560, 420, 3, "artnet-sets"},
      {"palettes", "Palettes", "Palettes", 760, 620, 3, "palettes"},
      {"performance", "Performance", "Performance", 860, 820, 4, "performance"},
      {"log", "Log", "Log", 820, 480, 4, "log"},
      {"stateTree", "State Tree", "State Tree", 760, 640, 4, "state-tree"},
      {"help", "Help", "Help", 900, 680, 5, "home"},
      {"glossary", "Glossary", "Glossary", 560, 520, 5, "glossary"},
      {"shortcuts", "Keyboard shortcuts", "Keyboard shortcuts", 640, 560, 5, "shortcuts"},
      {"start", "Start here", "Start here", 420, 300, 5, "start"},
  };
  for (const PanelRow& r : rows) {
    d.id = r.id, d.title = r.title, d.imguiName = r.name, d.defaultSize = {r.w, r.h}, d.section = r.section;
    d.helpSlug = r.slug;
    if (d.id == "shaderEditor") d.windowFlags = ImGuiWindowFlags_MenuBar;
    const bool sets = d.id == "midiSets" || d.id == "oscSets" || d.id == "artnetSets";
    const bool maps = d.id == "protocolMaps";
    push(d.id == "notepad"         ? &panelNotepadBody
         : d.id == "output"        ? &panelOutputBody
         : d.id == "protocolSetup" ? &panelProtocolSetupBody
         : maps                    ? &panelProtocolMapsBody
         : sets                    ? &panelProtocolSetsBody
         : d.id == "help"          ? &panelHelpBody
         : d.id == "glossary"      ? &panelGlossaryBody
         : d.id == "start"         ? &panelStartBody
                                   : &panelNotAvailable);
    if (maps) out.back().tick = &panelProtocolMapsTick;
    if (out.back().def.id == "help") out.back().tick = &panelHelpTick;
  }
  return out;
}

void panelNotepadBody(UiShell& shell, PanelCtx& ctx) { shell.impl().notepad.body(ctx); }
void panelDeckBody(UiShell& shell, PanelCtx& ctx) { shell.impl().decks.body(ctx, shell.impl().deckFrame); }
std::string panelDeckLabel(UiShell&, PanelCtx& ctx) { return deckLabel(ctx); }
void panelProtocolSetupBody(UiShell& shell, PanelCtx& ctx) {
  shell.impl().protocolWindows.setupBody(ctx, shell.impl().protocolModels);
}
void panelProtocolMapsBody(UiShell& shell, PanelCtx& ctx) {
  shell.impl().protocolWindows.mappings.mappingsBody(ctx, shell.impl().protocolModels);
}
void panelProtocolMapsTick(UiShell& shell, PanelCtx& ctx, bool active) {
  shell.impl().protocolWindows.mappings.mappingsTick(ctx, active);
}
// "midiSets", "oscSets", "artnetSets": the kind is the id before "Sets".
void panelProtocolSetsBody(UiShell& shell, PanelCtx& ctx) {
  static const std::string kinds[3] = {"midi", "osc", "artnet"};
  const std::string& id = ctx.def.def.id;
  for (const std::string& kind : kinds)
    if (id.compare(0, kind.size(), kind) == 0) shell.impl().protocolWindows.mappings.managerBody(ctx, kind);
}
void panelOutputBody(UiShell& shell, PanelCtx& ctx) {
  if (ctx.ui.ui) outputsPanel(shell.impl().outputs, *ctx.ui.ui, shell.impl().outputsInput);
}

}  // namespace

std::string PanelDef::imguiName() const { return def.imguiWindowName(); }

const std::vector<BuiltinPanel>& panelDefs() {
  static const std::vector<BuiltinPanel> table = buildBuiltinPanels();
  return table;
}

const std::vector<FeaturePanel>& builtinWindowDefs() {
  static const std::vector<FeaturePanel> defs = [] {
    std::vector<FeaturePanel> v;
    for (const BuiltinPanel& b : panelDefs()) v.push_back(b.def);
    return v;
  }();
  return defs;
}

bool panelTitleOfDeck(const StateTree& tree, int deck, std::string& title) {
  if (!schema::isDeckLive(tree, deck)) return false;
  title = deckDisplayName(tree, deck);
  return true;
}

bool PanelRegistry::add(PanelDef def) {
  if (find(def.def.id)) return false;
  entries_.push_back(std::move(def));
  return true;
}

const PanelDef* PanelRegistry::find(std::string_view id) const {
  for (const PanelDef& d : entries_)
    if (d.def.id == id) return &d;
  return nullptr;
}

bool PanelRegistry::titleFor(std::string_view id, const StateTree& tree, std::string& out) const {
  const PanelDef* d = find(id);
  if (!d) return false;
  out = d->def.title;
  if (d->def.titleFor) return d->def.titleFor(tree, d->def.deck, out);
  return true;
}

}  // namespace ovrak::ui
