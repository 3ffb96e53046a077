// The feature table: what each optional feature is called, where its state
// lives, which parts and windows it has, what of it persists and which
// features tick before it.
#include "ovrak/app/FeatureModules.h"

#include <array>
#include <string>

#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>

#include "modules/FeatureHooks.h"
#include "ovrak/ui/Shortcuts.h"

namespace ovrak {

namespace {

using namespace features;

// Section numbers of the View menu.
constexpr int kPerform = 0;
constexpr int kSignals = 1;
constexpr int kSetup = 2;
constexpr int kShows = 3;

FeatureSpec start(const char* id) {
  FeatureSpec s;
  s.id = id;
  s.stateKey = id;
  s.formatVersion = 1;
  return s;
}

FeaturePanel sized(const char* id, const char* title, float width, float height, int section,
                   bool namedByTitle = false) {
  FeaturePanel p;
  p.id = id;
  p.title = title;
  if (namedByTitle) p.imguiName = title;
  p.defaultSize = {width, height};
  p.section = section;
  return p;
}

// "<n>/<key>" for n 0..count-1, key after key.
std::vector<std::string> perIndex(int count, std::initializer_list<const char*> keys, bool keyMajor) {
  std::vector<std::string> out;
  if (keyMajor) {
    for (const char* k : keys)
      for (int i = 0; i < count; ++i) out.push_back(std::to_string(i) + "/" + k);
  } else {
    for (int i = 0; i < count; ++i)
      for (const char* k : keys) out.push_back(std::to_string(i) + "/" + k);
  }
  return out;
}

FeatureSpec audio() {
  FeatureSpec s = start("audio");
  s.makeLogic = makeAudioLogic;
  s.makeEngine = makeAudioEngine;
  s.makeUi = makeAudioUi;
  s.declare = declareAudio;
  s.prefix = "A";
  s.title = "Audio";
  s.addWindow("audio", "Audio", kSignals).setHelpSlug("audio");
  s.addWindow("audioSetup", "Audio Setup", kSetup).setHelpSlug("audio-setup");
  s.addWindow("player", "Player", kSignals).setHelpSlug("player");
  s.addPersistedPaths({"source", "channel", "inputGain", "bufferSize", "delay", "player"});
  return s;
}

FeatureSpec mapping() {
  FeatureSpec s = start("mapping");
  s.makeLogic = makeMappingLogic;
  s.makeEngine = makeMappingEngine;
  s.makeUi = makeMappingUi;
  s.declare = declareMapping;
  s.addIndexedWindows("mapping", "Mapping ", 8, mappingWindowTitle, kSetup, 0).setHelpSlug("mapping");
  s.addWindowDef(sized("mappingSets", "Mapping Sets", 560, 440, kShows, true)).setHelpSlug("mapping-sets");
  s.addOwnedPaths(perIndex(8, {"slices", "fixtures", "groups"}, true));
  s.addPersistedPaths({"sets"});
  return s;
}

FeatureSpec transport() {
  FeatureSpec s = start("transport");
  s.makeUi = makeTransportUi;
  s.addWindowDef(sized("transport", "Transport", 1200, 76, kSignals)).setHelpSlug("transport");
  return s;
}

FeatureSpec rhythmBox() {
  FeatureSpec s = start("rhythmbox");
  s.makeEngine = makeRhythmBoxEngine;
  s.makeUi = makeRhythmBoxUi;
  s.declare = declareRhythmBox;
  s.prefix = "R";
  s.title = "Rhythm";
  s.addWindow("rhythmbox", "RhythmBox", kSignals, "beat-locked signals to drive controls").setHelpSlug("rhythmbox");
  s.runsAfter = {"audio"};
  s.addPersistedPaths({"layout"});
  return s;
}

FeatureSpec modulators() {
  FeatureSpec s = start("modulators");
  s.makeLogic = makeModulatorsLogic;
  s.makeEngine = makeModulatorsEngine;
  s.declare = declareModulators;
  s.runsAfter = {"audio"};
  s.pathsFn = modulatorSnapshotPaths;
  return s;
}

FeatureSpec sequencer() {
  FeatureSpec s = start("sequencer");
  s.makeLogic = makeSequencerLogic;
  s.makeEngine = makeSequencerEngine;
  s.makeUi = makeSequencerUi;
  s.declare = declareSequencer;
  s.prefix = "Q";
  s.title = "Sequencer";
  s.addWindow("sequencer", "Sequencer", kSignals, "four step-sequenced signals on the beat grid")
      .setHelpSlug("sequencer");
  s.listState = true;
  s.runsAfter = {"rhythmbox", "audio"};
  return s;
}

FeatureSpec miniGames() {
  FeatureSpec s = start("minigames");
  s.makeLogic = makeMiniGamesLogic;
  s.makeEngine = makeMiniGamesEngine;
  s.makeUi = makeMiniGamesUi;
  s.declare = declareMiniGames;
  s.prefix = "G";
  s.title = "MiniGames";
  s.addWindow("minigames", "MiniGames", kSignals,
              "Pong, a tunnel dodger and Tetris at the show's tempo \u2014 two trigger signals")
      .setHelpSlug("minigames");
  return s;
}

FeatureSpec porrik() {
  FeatureSpec s = start("porrik");
  s.makeEngine = makePorrikEngine;
  s.makeUi = makePorrikUi;
  s.declare = declarePorrik;
  s.title = "Porrik";
  s.prefix = s.title.substr(0, 1);  // the signal letter is the title's initial
  s.addWindow("porrik", "Porrik", kSignals, "the cat who eases the Main Throttle down when the music stops")
      .setHelpSlug("porrik");
  s.runsAfter = {"audio"};
  return s;
}

FeatureSpec router() {
  FeatureSpec s = start("router");
  s.makeEngine = makeRouterEngine;
  s.makeUi = makeRouterUi;
  s.declare = declareRouter;
  s.prefix = "X";
  s.title = "Signal Router";
  s.addWindow("router", "Signal Router", kPerform, "one hand, many controls").setHelpSlug("router");
  return s;
}

FeatureSpec clocks() {
  FeatureSpec s = start("clocks");
  s.makeLogic = makeClocksLogic;
  s.makeEngine = makeClocksEngine;
  s.makeUi = makeClocksUi;
  s.declare = declareClocks;
  s.prefix = "C";
  s.title = "Clocks";
  s.addWindowDef(sized("clocks", "Clocks - experimental", 640, 420, kSignals)).setHelpSlug("clocks");
  s.runsAfter = {"audio"};
  s.addPersistedPaths({"timecode/source", "timecode/mtcPort", "timecode/rate", "timecode/freewheelFrames"});
  return s;
}

FeatureSpec timelines() {
  FeatureSpec s = start("timelines");
  s.makeLogic = makeTimelinesLogic;
  s.makeEngine = makeTimelinesEngine;
  s.makeUi = makeTimelinesUi;
  s.declare = declareTimelines;
  s.prefix = "T";
  s.title = "Timelines";
  s.addIndexedWindows("timeline", "Timeline ", 4, timelineWindowTitle, kPerform, 0).setHelpSlug("timeline");
  for (FeaturePanel& p : s.panels) p.defaultSize = {960, 360};
  s.runsAfter = {"clocks"};
  s.addPersistedPaths({"rig", "result", "resultOk"});
  return s;
}

FeatureSpec surfaces() {
  FeatureSpec s = start("surfaces");
  s.makeLogic = makeSurfacesLogic;
  s.makeUi = makeSurfacesUi;
  s.declare = declareSurfaces;
  s.addIndexedWindows("surface", "Surface ", 8, surfaceWindowTitle, kPerform, 0).setHelpSlug("surface");
  s.addWindowDef(sized("surfaceSets", "Surface Sets", 560, 440, kShows, true)).setHelpSlug("surface-sets");
  s.addWindowDef(sized("surfaceDesigner", "Surface Designer", 380, 640, kPerform)).setHelpSlug("surface-designer");
  s.addOwnedPaths(perIndex(8, {"canvas", "elements"}, false));
  s.addPersistedPaths({"sets"});
  return s;
}

FeatureSpec led() {
  FeatureSpec s = start("led");
  s.makeLogic = makeLedLogic;
  s.makeEngine = makeLedEngine;
  s.makeUi = makeLedUi;
  s.declare = declareLed;
  s.addWindowDef(sized("ledInspector", "LED Inspector - experimental", 380, 760, kSetup)).setHelpSlug("led-inspector");
  s.addWindowDef(sized("ledRigs", "LED Rig Management - experimental", 560, 440, kShows)).setHelpSlug("led-rigs");
  s.addWindowDef(sized("ledPatch", "LED Patch - experimental", 760, 520, kSetup)).setHelpSlug("led-patch");
  s.addWindowDef(sized("ledPower", "LED Power - experimental", 760, 480, kSetup)).setHelpSlug("led-power");
  s.addWindowDef(sized("ledLive", "LED Live - experimental", 640, 260, kPerform)).setHelpSlug("led-live");
  s.addWindowDef(sized("ledDiagnose", "LED Diagnose - experimental", 720, 520, kSetup)).setHelpSlug("led-diagnose");
  s.addWindowDef(sized("ledLibrary", "LED Library - experimental", 560, 620, kSetup)).setHelpSlug("led-library");
  s.runsAfter = {"mapping"};
  s.addOwnedPaths({"defs", "fixtures", "chains", "controllers", "groups", "correction", "power"});
  s.addPersistedPaths(
      {"rig", "mode", "bootMode", "liveLock", "fps", "fadeSec", "test", "sets", "delayMs", "overlapForbid"});
  return s;
}

// Built on first use, which static initialisation below forces before the
// program's entry; a use from another unit's static initialiser is safe too.
const std::array<FeatureSpec, 13>& table() {
  static const std::array<FeatureSpec, 13> specs = {audio(),     mapping(), transport(), rhythmBox(), modulators(),
                                                    sequencer(), miniGames(), porrik(),  router(),    clocks(),
                                                    timelines(), surfaces(),  led()};
  return specs;
}

[[maybe_unused]] const bool builtAtStart = (table(), true);

}  // namespace

// The Grid deck window's cell keys, in the help window's order.
void ui::registerGridShortcuts() {
  const char* grid = "Grid deck window (cells)";
  registerShortcut("Copy / cut the selected cells",
                   chordName(kChordCtrl | GLFW_KEY_C) + " / " + chordName(kChordCtrl | GLFW_KEY_X), grid);
  registerShortcut("Paste at the selection's top-left cell", chordName(kChordCtrl | GLFW_KEY_V), grid);
  registerShortcut("Delete the selected cells (several ask first)",
                   chordName(GLFW_KEY_DELETE) + " / " + chordName(GLFW_KEY_BACKSPACE), grid);
  registerShortcut("Move the selection and preview the cell", "Arrows", grid);
  registerShortcut("Grow the selection", chordName(kChordShift) + "+Arrows", grid);
  registerShortcut("Select every cell", chordName(kChordCtrl | GLFW_KEY_A), grid);
  registerShortcut("Take (put the previewed cell or column on air)", chordName(GLFW_KEY_ENTER), grid);
  registerShortcut("Close the cell preview, empty the selection", chordName(GLFW_KEY_ESCAPE), grid);
  registerShortcut("Select a rectangle / toggle a cell",
                   chordName(kChordShift) + "+Click / " + chordName(kChordCtrl) + "+Click", grid);
  registerShortcut("Drag cells: copy instead of move", "Hold " + chordName(kChordAlt) + " at the drop", grid);
}

void ui::registerEffectShortcuts() {
  const char* fx = "Deck window (an effect selected)";
  registerShortcut("Copy / cut the selected effects",
                   chordName(kChordCtrl | GLFW_KEY_C) + " / " + chordName(kChordCtrl | GLFW_KEY_X), fx);
  registerShortcut("Paste over the selection, from its first slot", chordName(kChordCtrl | GLFW_KEY_V), fx);
  registerShortcut("Duplicate the selected effects", chordName(kChordCtrl | GLFW_KEY_D), fx);
  registerShortcut("Clear the selected effects (the empty slots stay)",
                   chordName(GLFW_KEY_DELETE) + " / " + chordName(GLFW_KEY_BACKSPACE), fx);
  registerShortcut("Extend the selection along the stack", chordName(kChordShift) + "+Click", fx);
  registerShortcut("Drag an effect: copy instead of move", "Hold " + chordName(kChordAlt) + " at the drop", fx);
}

namespace {

// The keyboard help: the shell's global keys, map mode, the trays, the grid
// deck window, the effect racks and the shader editor, then the gestures of
// every bindable control and of the deck window's effect slots, in the order
// the help window lists them.
bool registerShortcutHelp() {
  using namespace ui;
  const char* anywhere = "Anywhere (not while typing)";
  const int ctrlAlt = kChordCtrl | kChordAlt;
  registerShortcut("Undo", chordName(kChordCtrl | GLFW_KEY_Z), anywhere);
  registerShortcut("Redo", chordName(kChordCtrl | kChordShift | GLFW_KEY_Z), anywhere);
  registerShortcut("Help for the focused window", chordName(GLFW_KEY_F1), "Anywhere");
  registerShortcut("Turn off fullscreen and borderless outputs", chordName(kChordCtrl | kChordShift | GLFW_KEY_O),
                   "Anywhere");
  registerShortcut("GO", chordName(GLFW_KEY_SPACE), "Cues");
  registerShortcut("Move the selection left", chordName(ctrlAlt | GLFW_KEY_LEFT), anywhere);
  registerShortcut("Move the selection right", chordName(ctrlAlt | GLFW_KEY_RIGHT), anywhere);
  registerShortcut("Move the selection up", chordName(ctrlAlt | GLFW_KEY_UP), anywhere);
  registerShortcut("Move the selection down", chordName(ctrlAlt | GLFW_KEY_DOWN), anywhere);
  registerShortcut("Previous workspace", chordName(ctrlAlt | GLFW_KEY_PAGE_UP), anywhere);
  registerShortcut("Next workspace", chordName(ctrlAlt | GLFW_KEY_PAGE_DOWN), anywhere);
  registerShortcut("Workspace tab 1\xE2\x80\xA6" "9",
                   chordName(ctrlAlt | GLFW_KEY_1) + " \xE2\x80\xA6 " + chordName(ctrlAlt | GLFW_KEY_9), anywhere);
  registerShortcut("Hold to navigate normally while MAP is on (controls stop arming)", "Hold Space", "Map mode");
  registerShortcut("Toggle the top tray", chordName(kChordCtrl | kChordShift | GLFW_KEY_UP), anywhere);
  registerShortcut("Toggle the bottom tray", chordName(kChordCtrl | kChordShift | GLFW_KEY_DOWN), anywhere);
  registerShortcut("Toggle the left tray", chordName(kChordCtrl | kChordShift | GLFW_KEY_LEFT), anywhere);
  registerShortcut("Toggle the right tray", chordName(kChordCtrl | kChordShift | GLFW_KEY_RIGHT), anywhere);
  registerShortcut("Close the open tray (when no menu or popup is up)", chordName(GLFW_KEY_ESCAPE), anywhere);
  registerGridShortcuts();
  registerEffectShortcuts();
  registerShortcut("Save the shader (and recompile it)", chordName(kChordCtrl | GLFW_KEY_S), "Shader Editor");
  for (const zorp::codeeditor::KeyBinding& b : zorp::codeeditor::keyBindings())
    registerShortcut(b.action, chordName(b.chord), "Shader Editor");
  const char* control = "Any bindable control";
  const char* handle = "Bind range handle";
  registerShortcut("Type a value instead of dragging for it (slider, knob)", "Ctrl+Click", control);
  registerShortcut("Back to the default value (slider, fader, knob)", "Double-click", control);
  registerShortcut("The control's menu: drive, range, modulator, macro, release", "Right-click", control);
  registerShortcut("Open the bind's range popup", "Double-click the driven strip", handle);
  registerShortcut("Nudge the keyboard-active handle (up / down on a vertical strip)",
                   chordName(GLFW_KEY_LEFT) + " / " + chordName(GLFW_KEY_RIGHT) + ", " + chordName(kChordShift) +
                       ": fine",
                   handle);
  registerShortcut("Jump the handle to the range's start / end", "Home / End", handle);
  registerShortcut("Step the handle to the next / previous tick", "PgUp / PgDn", handle);
  registerShortcut("Drop the keyboard-active handle", "Esc", handle);
  registerShortcut("Alt-click an FX slot: learn Character (click: learn Amount)", chordName(kChordAlt) + "+Click",
                   "Deck window");
  registerShortcut("Alt+drag an FX slot: scrub Character (drag: Amount)", chordName(kChordAlt) + "+drag",
                   "Deck window");
  return true;
}

[[maybe_unused]] const bool helpAtStart = registerShortcutHelp();

}  // namespace

namespace entities {

std::vector<FeatureSpec> registeredSpecs() {
  const auto& specs = table();
  return std::vector<FeatureSpec>(specs.begin(), specs.end());
}

}  // namespace entities

}  // namespace ovrak
