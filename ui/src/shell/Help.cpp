// The glossary compiled into the program, and the window-id aliases that let a
// window's title show the entry of its kind.
#include <imgui.h>

#include <array>

#include "ovrak/ui/Help.h"

namespace ovrak::ui::help {
namespace {

// Sections follow one another in the order the glossary window lists them.
constexpr GlossaryEntry kGlossary[] = {
    {"Palette", "The stage",
     "A set of colours that a layer or a deck's master can pull its colours from, instead of the colours its content "
     "draws.",
     ""},
    {"Output", "Outputs & monitors",
     "Where the finished picture leaves the program: a window on a display, a shared texture for another program, or "
     "a network stream. Each of the eight outputs shows a deck or the mix of its routing.",
     ""},
    {"Monitor", "Outputs & monitors",
     "A window that shows one picture of the program as it is rendered: the selection, the active deck, a deck, its "
     "preview, an output or the workbench.",
     ""},
    {"Workspace", "Working surfaces",
     "A named arrangement of windows: which windows belong to it, and how they are docked and sized. Switching "
     "workspaces changes the windows, never the show.",
     ""},
    {"Start card", "Working surfaces",
     "The Start here window: a short checklist of first steps for a new user.", ""},
    {"Help", "Working surfaces",
     "The window that shows the articles of the program's own documentation. F1 opens the article of the window that "
     "has the keyboard focus.",
     ""},
    {"Notepad", "Working surfaces",
     "Notes kept with the project: plain text typed into the Notepad window, also readable and writable by remote "
     "programs.",
     ""},
    {"Deck", "Working surfaces",
     "A stack of up to sixteen layers that are blended into one picture. The program has eight decks; each can feed "
     "outputs, other decks or the mix.",
     ""},
    {"Deck window", "Working surfaces",
     "The window of one deck: its layers, their content, masks and effects, and the deck's master controls.", ""},
    {"Library", "Working surfaces",
     "The window that lists the content the program can play (shaders, plug-ins and videos), ready to be dragged "
     "onto a layer.",
     ""},
    {"Parameters", "Working surfaces",
     "The window that shows every parameter of the current selection as bindable controls.", ""},
    {"Plugin Info", "Working surfaces",
     "The window that describes the plug-in or shader of the current selection: its name, author, inputs and "
     "parameters.",
     ""},
    {"Flow", "Working surfaces",
     "A view of how pictures travel through the program: from content through layers and decks to the outputs.", ""},
    {"Project", "Working surfaces",
     "The window of the project's settings: rates, scale, remote control and the files the project keeps.", ""},
    {"Card Browser", "Cards",
     "The window that lists the saved cards of every deck with their thumbnails, to recall or take them.", ""},
    {"Shader", "Generators",
     "A small program run on the graphics card for every pixel; the program plays shaders as content and edits them "
     "in the Shader Editor.",
     ""},
    {"Retarget", "Generators",
     "Pointing the clips of a project at files that moved: the Retarget Clips window finds them again by name.", ""},
    {"Main Throttle", "Signals and control",
     "One control for the show's energy. Below 100 % it scales down RhythmBox motion, audio reactivity and effect "
     "time together, so the whole show calms without touching each parameter.",
     "One control for the show's energy: below 100 % it scales down motion, audio reactivity and effect time."},
    {"Macro", "Signals and control",
     "A named control that drives several parameters at once, each through its own range.", ""},
    {"Transport window", "Signals and control",
     "The window of the show's tempo and time: the clock, the beat, and the Main Throttle.", ""},
    {"Protocol windows", "Signals and control",
     "Protocol Setup and Protocol Mappings: the ports of MIDI, OSC and Art-Net, and the mappings from their "
     "messages to controls.",
     ""},
    {"Map mode", "Signals and control",
     "A mode in which clicking a highlighted control arms it, and the next message of an enabled protocol is learnt "
     "as its mapping. Hold Space to use the interface normally meanwhile.",
     "Click a highlighted control, then move a control on an enabled protocol to map it."},
    {"Cue", "Cues and automation",
     "A stored change of the show, recalled by GO or by a clock.", ""},
    {"Rundown", "Cues and automation",
     "The window that lays out the show's cues and clocks in running order.", ""},
    {"Set manager", "Presets and persistence",
     "The bar that saves, loads, renames and deletes named sets of mappings, shows or surfaces.", ""},
    {"Performance", "Rates and running",
     "The window that graphs how long the interface, application and engine take per frame, and lists the hitches.",
     ""},
    {"State Tree", "Under the hood",
     "The tree of every value the program keeps; the State Tree window lets you browse and edit it directly.", ""},
};

// Window id (without trailing digits) → term, looked up in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kWindowTerms = {{
    {"mapping", "Mapping"},
    {"ledRigs", "LED rig"},
    {"ledLive", "Look (LED)"},
    {"ledLibrary", "Pixel type"},
    {"ledPatch", "Patch"},
    {"ledPower", "Power limit"},
    {"ledInspector", "Group (LED)"},
    {"ledDiagnose", "Test pattern (LED)"},
    {"output", "Output"},
    {"start", "Start card"},
    {"help", "Help"},
    {"notepad", "Notepad"},
    {"surface", "Surface"},
    {"surfaceDesigner", "Surface Designer"},
    {"deck", "Deck window"},
    {"library", "Library"},
    {"parameters", "Parameters"},
    {"pluginInfo", "Plugin Info"},
    {"monitor", "Monitor"},
    {"flow", "Flow"},
    {"project", "Project"},
    {"cardBrowser", "Card Browser"},
    {"shaderEditor", "Shader"},
    {"retargetClips", "Retarget"},
    {"rhythmbox", "RhythmBox"},
    {"transport", "Transport window"},
    {"router", "Signal Router"},
    {"sequencer", "Sequencer"},
    {"porrik", "Porrik"},
    {"minigames", "MiniGames"},
    {"macros", "Macro"},
    {"protocolSetup", "Protocol windows"},
    {"protocolMaps", "Protocol windows"},
    {"cues", "Cue"},
    {"clocks", "Clock"},
    {"timeline", "Timeline"},
    {"rundown", "Rundown"},
    {"audio", "Audio"},
    {"audioSetup", "Audio source (External / Internal)"},
    {"player", "Player"},
    {"showManager", "Set manager"},
    {"mappingSets", "Set manager"},
    {"surfaceSets", "Set manager"},
    {"midiSets", "Set manager"},
    {"oscSets", "Set manager"},
    {"artnetSets", "Set manager"},
    {"performance", "Performance"},
    {"stateTree", "State Tree"},
}};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view withoutTrailingDigits(std::string_view text) {
  while (!text.empty() && text.back() >= '0' && text.back() <= '9') text.remove_suffix(1);
  return text;
}

constexpr ImU32 kTermColor = 0xFFF5F4F4u;
constexpr ImU32 kDefinitionColor = 0xFFAAA1A1u;

}  // namespace

std::span<const GlossaryEntry> glossaryEntries() { return kGlossary; }

const GlossaryEntry* findGlossaryTerm(std::string_view text) {
  for (const GlossaryEntry& e : kGlossary)
    if (sameText(e.term, text)) return &e;
  return nullptr;
}

const GlossaryEntry* glossaryEntry(std::string_view idOrTerm) {
  if (idOrTerm.empty()) return nullptr;
  const std::string_view stem = withoutTrailingDigits(idOrTerm);
  for (const auto& [id, term] : kWindowTerms)
    if (id == idOrTerm || (!stem.empty() && id == stem)) return findGlossaryTerm(term);
  if (const GlossaryEntry* e = findGlossaryTerm(idOrTerm)) return e;
  return stem.empty() ? nullptr : findGlossaryTerm(stem);
}

void drawGlossaryEntry(const GlossaryEntry& e) {
  const std::string_view shortText = e.shortDefinition.empty() ? e.definition : e.shortDefinition;
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.f);
  ImGui::PushStyleColor(ImGuiCol_Text, kTermColor);
  ImGui::TextUnformatted(e.term.data(), e.term.data() + e.term.size());
  ImGui::PopStyleColor();
  ImGui::PushStyleColor(ImGuiCol_Text, kDefinitionColor);
  ImGui::TextUnformatted(shortText.data(), shortText.data() + shortText.size());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

void glossaryHint(std::string_view term) {
  const GlossaryEntry* e = glossaryEntry(term);
  if (!e) return;
  ImGui::Separator();
  drawGlossaryEntry(*e);
}

}  // namespace ovrak::ui::help
