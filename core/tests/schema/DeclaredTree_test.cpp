// The declared tree of a fresh project, checked against one table of rows:
// every row's pattern must match exactly its expected number of properties,
// and every property of the tree must be matched by exactly one row.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/schema/Workbench.h"

namespace ovrak::schema {
namespace {

enum : unsigned { RO = kReadout, TR = kTransient, NB = kNoBind, EO = kEngineOut, SG = kSignal };
constexpr unsigned RTN = RO | TR | NB;
constexpr float kBig = 1000000000.f;

struct Row {
  std::string pattern;  // "/"-joined; a segment "{a-b}" matches the index keys a..b
  PropType type;
  float value = 0;
  std::string text;
  float min = 0, max = 1;  // 0..1 also stands for "range not written"
  unsigned flags = 0;
  std::string option;  // the option text at the default index
  int optionCount = 0;
};

Row F(std::string p, float v, float lo, float hi, unsigned f = 0) { return {p, PropType::Float, v, "", lo, hi, f, "", 0}; }
Row Fn(std::string p, float v, unsigned f = 0) { return {p, PropType::Float, v, "", 0, 1, f, "", 0}; }
Row I(std::string p, float v, float lo, float hi, unsigned f = 0) { return {p, PropType::Int, v, "", lo, hi, f, "", 0}; }
Row In(std::string p, float v, unsigned f = 0) { return {p, PropType::Int, v, "", 0, 1, f, "", 0}; }
Row B(std::string p, float v, unsigned f = 0) { return {p, PropType::Bool, v, "", 0, 1, f, "", 0}; }
Row Tx(std::string p, std::string t, unsigned f = 0) { return {p, PropType::Text, 0, t, 0, 1, f, "", 0}; }
Row Tr(std::string p, unsigned f) { return {p, PropType::Trigger, 0, "", 0, 1, f, "", 0}; }
Row O(std::string p, int idx, std::string name, int count, unsigned f = 0) {
  return {p, PropType::Option, float(idx), "", 0, 1, f, name, count};
}

void add(std::vector<Row>& rows, std::vector<Row> more) { rows.insert(rows.end(), more.begin(), more.end()); }

void palette(std::vector<Row>& rows, const std::string& place) {
  add(rows, {Tx(place + "/palette", "", NB), O(place + "/paletteMode", 0, "Map", 2),
             F(place + "/paletteAmount", 1, 0, 1), B(place + "/paletteKeep", 0), B(place + "/paletteSorted", 1),
             B(place + "/paletteStepped", 0), F(place + "/paletteOffset", 0, 0, 1),
             F(place + "/paletteSpread", 1, 0, 8), B(place + "/paletteReverse", 0),
             B(place + "/paletteBlendWrap", 0)});
}

void pacing(std::vector<Row>& rows, const std::string& n, bool follow) {
  add(rows, {B(n + "/enabled", 0), O(n + "/mode", 0, "Forward", 6), O(n + "/timing", 0, "Bars", 5),
             F(n + "/dwell", 4, 0, 9999), F(n + "/jitter", 0, 0, 100), B(n + "/nextGate", 0)});
  if (follow) rows.push_back(I(n + "/followDeck", -1, -1, 7));
}

void extended(std::vector<Row>& rows, const std::string& n, bool follow) {
  add(rows, {O(n + "/phrase", 0, "1 bar", 5, NB), I(n + "/rangeIn", 0, 0, kBig, NB),
             I(n + "/rangeOut", -1, -1, kBig, NB), B(n + "/skipBlank", 1, NB), B(n + "/skipMissing", 0, NB),
             B(n + "/preRoll", 1, NB), F(n + "/lead", 1, 0, 64, NB), F(n + "/fadeBeats", 0, 0, 64, NB),
             O(n + "/end", 0, "Loop", 2, NB), I(n + "/endCard", -1, -1, kBig, NB), I(n + "/seed", 0, 0, kBig, NB)});
  if (follow) rows.push_back(O(n + "/followPick", 0, "Own order", 2, NB));
}

void fxItems(std::vector<Row>& rows, const std::string& owner) {
  add(rows, {O(owner + "/fx/{0-3}/effect", 0, "None", 12, NB), F(owner + "/fx/{0-3}/amount", 0, 0, 1),
             F(owner + "/fx/{0-3}/character", 0.5f, 0, 1)});
}

void positions(std::vector<Row>& rows, const std::string& pos) {
  add(rows, {F(pos + "/opacity", 1, 0, 1), O(pos + "/blendMode", 0, "Over", 22), F(pos + "/hue", 0, 0, 360),
             F(pos + "/saturation", 1, 0, 2), O(pos + "/paletteMode", 0, "Map", 2),
             F(pos + "/paletteAmount", 1, 0, 1), F(pos + "/fx/{0-3}/amount", 0, 0, 1),
             F(pos + "/fx/{0-3}/character", 0.5f, 0, 1), Fn(pos + "/content/opacity", 1),
             Fn(pos + "/mask/opacity", 1)});
}

// The slots of one deck side given as a pattern segment ("{0-2}").
void layerSlots(std::vector<Row>& rows, const std::string& slot, bool preview) {
  add(rows, {Fn(slot + "/opacity", 1), F(slot + "/hue", 0, 0, 360), F(slot + "/saturation", 1, 0, 2),
             O(slot + "/blendMode", 0, "Over", 22), B(slot + "/ontoBelow", 0, NB),
             O(slot + "/transition", 0, "Default", 3, NB), F(slot + "/fadeSec", -1, -1, 10, NB),
             I(slot + "/column", -1, -1, kBig, NB), I(slot + "/effects/count", 0, 0, 8, NB),
             B(slot + "/effects/enabled", 1)});
  palette(rows, slot);
  pacing(rows, slot + "/autopilot", false);
  extended(rows, slot + "/autopilot", false);
  fxItems(rows, slot);
  for (const char* part : {"content", "mask"}) {
    const std::string g = slot + "/" + part;
    add(rows, {Tx(g + "/plugin", "", NB), Tx(g + "/pluginId", "", NB), In(g + "/generation", 0, RTN),
               F(g + "/video/position", 0, 0, 1, RTN | SG), Fn(g + "/opacity", 1), Tx(g + "/paramsFor", "", NB),
               Tx(g + "/openPreset", "", NB), I(g + "/effects/count", 0, 0, 8, NB),
               Tx(g + "/macros/{0-7}/param", "", NB), F(g + "/macros/{0-7}/value", 0, 0, 1, NB | EO)});
    if (preview) rows.push_back(B(g + "/shared", 0, RTN));
  }
  const std::string c = slot + "/content";
  add(rows, {I(c + "/deck", -1, -1, 7, NB), O(c + "/route/state", 1, "Empty", 5, RTN | EO), B(c + "/autoMask", 0),
             F(c + "/autoMaskThreshold", 0.1f, 0, 1), F(c + "/autoMaskSoftness", 0.05f, 0, 0.25f),
             O(c + "/transition", 0, "Default", 3, NB), F(c + "/fadeSec", -1, -1, 10, NB)});
}

std::vector<Row> freshProjectRows() {
  std::vector<Row> rows;
  // History, macro pad, active show, swap operations.
  add(rows, {B("history/canUndo", 0, RTN), B("history/canRedo", 0, RTN), Tx("history/undoLabel", "", RTN),
             Tx("history/redoLabel", "", RTN), I("history/depth", 0, 0, 200, RTN),
             Tx("macros/note", std::string(kMacroPadNote), RTN), F("macros/sel/{0-7}/value", 0, 0, 1, TR | NB | EO),
             Tx("shows/active", "", NB), I("engine/swapOps/head", 0, 0, kBig, RTN),
             I("engine/swapOps/{0-7}/serial", 0, 0, kBig, RTN), I("engine/swapOps/{0-7}/kind", 0, 0, 5, RTN),
             I("engine/swapOps/{0-7}/layerA", 0, 0, 6271, RTN), I("engine/swapOps/{0-7}/layerB", 0, 0, 6271, RTN),
             I("engine/swapOps/{0-7}/deck", 0, 0, 783, RTN)});
  // Outputs.
  const std::string o = "outputs/{0-7}";
  add(rows, {B("outputs/0/live", 1, NB), B("outputs/{1-7}/live", 0, NB), O(o + "/routing", 1, "Mapping", 2),
             I(o + "/deck", 0, 0, 7), O(o + "/resMode", 0, "Follow deck", 2, NB),
             I(o + "/width", 1920, 16, 16384, NB), I(o + "/height", 1080, 16, 16384, NB),
             O(o + "/kind", 0, "Off", 5, NB), O(o + "/tap", 0, "composition", 1, NB),
             I(o + "/display", 0, 0, 15, NB), O(o + "/mode", 1, "Borderless", 3, NB), B(o + "/vsync", 1, NB),
             O(o + "/scaling", 0, "Fit", 4, NB), O(o + "/filter", 0, "Linear", 2, NB),
             O(o + "/pacing", 0, "Auto", 3, NB), Tx(o + "/serverName", "Ovrak", NB)});
  for (int i = 0; i < 8; ++i) {
    rows.push_back(Tx("outputs/" + std::to_string(i) + "/name", "Output " + std::to_string(i + 1), NB));
    rows.push_back(Tx("compositor/decks/" + std::to_string(i) + "/name", "Deck " + std::to_string(i + 1), NB));
  }
  // Decks: live flags; deck 0 in full.
  add(rows, {B("compositor/decks/0/live", 1, NB), B("compositor/decks/{1-7}/live", 0, NB)});
  const std::string d = "compositor/decks/0";
  add(rows, {I(d + "/width", 1920, 16, 16384, NB), I(d + "/height", 1080, 16, 16384, NB), B(d + "/masks", 1, NB),
             B(d + "/fx", 1, NB), O(d + "/mode", 0, "Layers", 3, NB), I(d + "/pick", 0, 0, 15),
             I(d + "/pickPos", 0, 0, 15), F(d + "/fadeSec", 0.5f, 0, 10), F(d + "/paletteFadeSec", 0, 0, 10, NB),
             I(d + "/card", 0, 0, 0), I(d + "/cardSelect", 0, 0, 0), O(d + "/cardTransition", 1, "Crossfade", 2),
             F(d + "/cardFadeSec", 1, 0, 10)});
  const std::string c = d + "/cards";
  add(rows, {I(c + "/nextId", 1, 1, kBig, NB), I(c + "/onAirId", -1, -1, kBig, NB),
             I(c + "/previewId", -1, -1, kBig, NB), I(c + "/previewCell/row", -1, -1, 15, NB),
             I(c + "/previewCell/column", -1, -1, kBig, NB), O(c + "/previewOwner", 0, "Operator", 2, RTN),
             I(c + "/count", 0, 0, kBig, RTN), B(c + "/fade/live", 0, RTN | EO), F(c + "/fade/mix", 0, 0, 1, RTN | EO),
             B(c + "/fade/taking", 0, RTN), B(c + "/fade/ready", 0, RTN | EO), B(c + "/fade/armed", 0, RTN | EO),
             I(c + "/fade/armSerial", 0, 0, kBig, RTN), F(c + "/fade/overrideSec", -1, -1, 10, RTN)});
  const std::string r = c + "/rows/{0-15}";
  add(rows, {B(r + "/taking", 0, RTN), I(r + "/armSerial", 0, 0, kBig, RTN), F(r + "/overrideSec", -1, -1, 10, RTN),
             I(r + "/columnLevel", -1, -1, kBig, RTN), I(r + "/next", -1, -2, kBig, RTN | EO),
             B(r + "/armed", 0, RTN | EO), B(r + "/ready", 0, RTN | EO), F(r + "/mix", 0, 0, 1, RTN | EO),
             I(r + "/autopilot/nextColumn", -1, -1, kBig, RTN), F(r + "/autopilot/remaining", -1, -1, kBig, RTN),
             F(r + "/autopilot/progress", 0, 0, 1, RTN), I(r + "/autopilot/pass", 0, 0, kBig, RTN),
             B(r + "/autopilot/holding", 0, RTN), Tx(r + "/autopilot/reason", "", RTN)});
  add(rows, {Tx(c + "/gridState", "", RTN), I(c + "/thumbRequest/id", -1, -1, kBig, RTN),
             I(c + "/thumbRequest/stamp", 0, 0, kBig, RTN), I(c + "/thumbRequest/bank", 0, 0, 1, RTN),
             I(c + "/thumbRequest/rows", 0, 0, 65535, RTN)});
  const std::string a = d + "/autopilot";
  pacing(rows, a, true);
  extended(rows, a, true);
  add(rows, {I(a + "/nextPos", -1, -1, kBig, RTN), I(a + "/nextId", -1, -1, kBig, RTN),
             F(a + "/remaining", -1, -1, kBig, RTN), F(a + "/progress", 0, 0, 1, RTN), I(a + "/pass", 0, 0, kBig, RTN),
             B(a + "/holding", 0, RTN), Tx(a + "/reason", "", RTN)});
  layerSlots(rows, d + "/layers/{0-2}", false);
  fxItems(rows, d + "/master");
  add(rows, {F(d + "/master/hue", 0, 0, 360), F(d + "/master/saturation", 1, 0, 2),
             I(d + "/master/effects/count", 0, 0, 8, NB)});
  palette(rows, d + "/master");
  positions(rows, d + "/pos/{0-15}");
  // Active-deck controls.
  const std::string ac = "compositor/active";
  add(rows, {I("compositor/activeDeck", 0, 0, 7), I(ac + "/pick", 0, 0, 15), I(ac + "/pickPos", 0, 0, 15),
             F(ac + "/fadeSec", 0.5f, 0, 10), I(ac + "/card", 0, 0, 0), I(ac + "/cardSelect", 0, 0, 0),
             O(ac + "/cardTransition", 1, "Crossfade", 2), F(ac + "/cardFadeSec", 1, 0, 10),
             F(ac + "/master/hue", 0, 0, 360), F(ac + "/master/saturation", 1, 0, 2),
             O(ac + "/master/paletteMode", 0, "Map", 2), F(ac + "/master/paletteAmount", 1, 0, 1),
             F(ac + "/master/fx/{0-3}/amount", 0, 0, 1), F(ac + "/master/fx/{0-3}/character", 0.5f, 0, 1),
             B(ac + "/master/effects/slots/{0-7}/bypass", 0), F(ac + "/master/effects/slots/{0-7}/mix", 1, 0, 1)});
  const std::string ap = ac + "/pos/{0-15}";
  positions(rows, ap);
  for (const char* rack : {"/content/effects", "/mask/effects", "/effects"})
    add(rows, {B(ap + rack + "/slots/{0-7}/bypass", 0), F(ap + rack + "/slots/{0-7}/mix", 1, 0, 1)});
  rows.push_back(B(ap + "/effects/enabled", 1));
  pacing(rows, ac + "/autopilot", true);
  // Project engine settings and their override.
  add(rows, {I("project/engineFps", 60, 1, 480, NB), F("project/crossfadeSec", 1, 0, 5, NB),
             I("project/warmEngines", 2, 0, 10, NB), I("project/engineMin", 0, 0, 10, NB),
             I("project/engineMax", 8, 1, 10, NB), F("project/throttle", 100, 0, 100),
             O("project/background", 0, "transparent", 4), I("project/override/engineFps", -1, -1, 480, RTN),
             F("project/override/crossfadeSec", -1, -1, 5, RTN)});
  // Application settings and the two servers.
  const std::string st = "settings";
  add(rows, {B(st + "/watchGenerators", 0, NB), B(st + "/showDebugMenu", 0, NB), Tx(st + "/pluginDirs", "", NB),
             Tx(st + "/toxDirs", "", NB), Tx(st + "/isfDirs", "", NB), B(st + "/bundledPlugins", 1, NB),
             B(st + "/bundledIsf", 1, NB), B(st + "/bundledToxes", 1, NB), Tx(st + "/videoDirs", "", NB),
             B(st + "/videoHwDecode", 1, NB), B(st + "/resWireEnabled", 1, NB),
             Tx(st + "/resWireNames", std::string(kResWireNames), NB), I(st + "/appFps", 120, 1, 480, NB),
             I(st + "/uiFps", 60, 1, 240, NB), O(st + "/uiRateMode", 0, "Auto", 3, NB),
             I(st + "/uiRateFps", 60, 15, 240, NB), O(st + "/uiScale", 0, "Auto", 8, NB),
             F(st + "/uiScaleApplied", 1, 1, 3, RTN), Tx(st + "/configDir", "/cfg", RTN),
             Tx(st + "/version", "9.9", RTN), Tx(st + "/lastRunVersion", "", NB),
             O(st + "/updateChannel", 0, "Stable", 2, NB), Tx(st + "/updateSkippedVersion", "", NB),
             O(st + "/remoteAccess", 1, "Full", 2, NB)});
  for (const char* s : {"api", "mcp"}) {
    const std::string sv = st + "/" + s;
    add(rows, {B(sv + "/enabled", 0, NB), I(sv + "/port", std::string(s) == "api" ? 9770 : 9771, 1024, 65535, NB),
               I(sv + "/listening", 0, 0, 65535, RTN), Tx(sv + "/error", "", RTN), B(sv + "/commandLine", 0, RTN),
               B(sv + "/connected", 0, RTN), B(sv + "/acting", 0, RTN)});
  }
  // Tempo and transport.
  const std::string tp = "tempo", tt = "tempo/transport";
  add(rows, {F(tp + "/bpm", 120, 20, 999, NB), F(tp + "/currentBpm", 120, 20, 999, RTN | EO),
             I(tp + "/peers", 0, 0, 64, RTN | EO), B(tp + "/linkActive", 0, RTN | EO),
             O(tp + "/source", 0, "Internal", 3, NB), Tx(tp + "/midiPort", "", NB), F(tp + "/midiBpm", 0, 0, 999, RTN),
             B(tp + "/midiLocked", 0, RTN), F(tp + "/midiJitterMs", 0, 0, 1000, RTN), F(tp + "/scale", 1, 0.25f, 4, RTN),
             B(tt + "/running", 0, RTN | EO), F(tt + "/beats", 0, 0, 100000, RTN | EO), I(tt + "/bar", 1, 1, 25000, RTN | EO),
             I(tt + "/beat", 1, 1, 4, RTN | EO), Tx(tt + "/barBeat", "1.1", RTN | EO),
             I(tt + "/playReq", 0, 0, 10000000, RTN), I(tt + "/stopReq", 0, 0, 10000000, RTN),
             I(tt + "/contReq", 0, 0, 10000000, RTN), I(tt + "/locateReq", 0, 0, 10000000, RTN),
             F(tt + "/locateBeats", 0, 0, 100000, RTN)});
  // Interface layout, focus commands, workbench.
  const std::string ui = "ui", lib = "ui/library", ed = "ui/shaderEditor", ws = "ui/workspaces";
  add(rows, {I(ui + "/selectionKind", 0, 0, 5, NB), In(ui + "/selectionIndex", 0, NB),
             I(ui + "/selectionSpan", 1, 1, 8, NB), Tx(ui + "/effectStacksCollapsed", "", NB),
             O(ui + "/monitors/{0-3}/split", 0, "Single", 3, NB), Tx(ui + "/monitors/{0-3}/source", "output:0", NB),
             Tx(ui + "/monitors/{0-3}/source2", "output:0", NB), Tx(lib + "/search", "", NB),
             I(lib + "/type", 0, 0, 1), I(lib + "/category", 0, 0, 23), B(lib + "/favoritesOnly", 0, NB),
             Tx(lib + "/categories/{0-15}/name", "", NB), Tx(lib + "/categories/{0-15}/match", "", NB),
             I(lib + "/sortCol", 1, 0, 7, NB), B(lib + "/sortAsc", 1, NB), Tx(lib + "/selected", "", NB),
             F(ed + "/fontSize", 0, 0, 48, NB), B(ed + "/wrap", 0, NB), B(ed + "/whitespace", 0, NB),
             B(ed + "/autoComplete", 1, NB), Tx(ed + "/lastFile", "", NB), Tx(ed + "/recent", "", NB),
             F(ed + "/paneSplit", 0.6f, 0.2f, 0.85f, NB), I(ed + "/paneSide", 0, 0, 1, NB),
             B(ed + "/paneVisible", 1, NB), B(ed + "/live", 1, NB), B(ui + "/flowFocus", 0, NB),
             B(ui + "/firstRunDone", 0, NB), B(ui + "/experimentalAck/rundown", 0, NB),
             B(ui + "/experimentalAck/led", 0, NB), B(ui + "/visible", 1, TR), Tx(ui + "/workspace", "Play", NB),
             I(ui + "/watched/outputs", 0, 0, 255, RTN), I(ui + "/watched/decks", 0, 0, 255, RTN),
             I(ui + "/watched/previews", 0, 0, 255, RTN), I(ui + "/watched/deckWindows", 0, 0, 255, RTN),
             B(ui + "/watched/selection", 0, TR | NB), B(ui + "/watched/activeDeck", 0, RTN),
             B(ui + "/watched/workbench", 0, RTN), I(ui + "/tray/open", -1, -1, 3, TR | NB),
             Tr(ws + "/prev", TR | NB), Tr(ws + "/next", TR | NB), Tr(ws + "/pads/{0-15}/select", TR | NB),
             I(ws + "/index", -1, -1, 255, RTN), Tx(ws + "/fromTemplate/template", "", TR | NB),
             Tx(ws + "/fromTemplate/name", "", TR | NB), Tr(ws + "/fromTemplate/create", TR | NB),
             Tx(ws + "/fromTemplate/result", "", TR | NB), B("debug/ui/holdAcks", 0, TR | NB)});
  add(rows, {Tx("ui/focus/note", std::string(kFocusNoteHeader) + "; deck0 = Deck 1; library = Library", RTN),
             Tr("ui/focus/activeDeck", TR | NB), Tr("ui/focus/deck0", TR | NB), Tr("ui/focus/library", TR | NB)});
  const std::string wb = "workbench";
  add(rows, {Tx(wb + "/plugin", "", TR | NB), Tx(wb + "/pluginId", "", RTN), I(wb + "/generation", 0, 0, kBig, RTN),
             Tx(wb + "/paramsFor", "", RTN), Tx(wb + "/input", "none", NB), I(wb + "/width", 0, 0, 16384, NB),
             I(wb + "/height", 0, 0, 16384, NB), B(wb + "/compile/ok", 0, RTN), Tx(wb + "/compile/log", "", RTN),
             I(wb + "/compile/serial", 0, 0, kBig, RTN), Tx(wb + "/error", "", RTN), B(wb + "/probe", 0, TR | NB)});
  // Palette snapshot readouts.
  const std::string ps = "compositor/paletteSnapshot";
  add(rows, {Tx(ps + "/target", "", RTN), I(ps + "/stamp", 0, 0, kBig, RTN), I(ps + "/answered", 0, 0, kBig, RTN),
             I(ps + "/width", 0, 0, 4096, RTN), I(ps + "/height", 0, 0, 4096, RTN), Tx(ps + "/centre", "", RTN)});
  return rows;
}

// A fresh project's sections, in the order of the declaration pass.
void declareFresh(StateTree& tree) {
  declareEngineSettings(tree);
  declareAppSettings(tree, "/cfg", "9.9");
  declareOutputs(tree);
  declareUiLayout(tree);
  declareUiFocus(tree, {{"deck0", "Deck 1"}, {"library", "Library"}});
  declareMacroPad(tree);
  declareCompositor(tree);
  declareTempo(tree);
  declareActiveShow(tree);
  declareHistoryReadouts(tree);
  declareWorkbench(tree);
  declareSwapOps(tree);
}

bool segMatches(const std::string& pat, const std::string& key) {
  if (pat.size() > 2 && pat.front() == '{' && pat.back() == '}') {
    const auto dash = pat.find('-');
    const int lo = std::stoi(pat.substr(1, dash - 1)), hi = std::stoi(pat.substr(dash + 1));
    const int i = keys::indexOfText(key);
    return i >= lo && i <= hi;
  }
  return pat == key;
}

int expectedCount(const std::vector<std::string>& segs) {
  int n = 1;
  for (const auto& s : segs)
    if (s.size() > 2 && s.front() == '{') {
      const auto dash = s.find('-');
      n *= std::stoi(s.substr(dash + 1)) - std::stoi(s.substr(1, dash - 1)) + 1;
    }
  return n;
}

unsigned flagsOf(const Property& p) {
  return (p.readout ? RO : 0u) | (p.transient ? TR : 0u) | (p.bindable ? 0u : NB) | (p.engineOut ? EO : 0u) |
         (p.signal ? SG : 0u);
}

void walk(const StateNode& node, std::vector<std::string>& at,
          const std::function<void(const std::vector<std::string>&, const Property&)>& visit) {
  for (const auto& [k, p] : node.props) {
    at.push_back(keys::nameOf(k));
    visit(at, p);
    at.pop_back();
  }
  for (const auto& [k, c] : node.children) {
    at.push_back(keys::nameOf(k));
    walk(c, at, visit);
    at.pop_back();
  }
}

std::size_t countNodesAndProps(const StateNode& node) {
  std::size_t n = node.props.size();
  for (const auto& [k, c] : node.children) n += 1 + countNodesAndProps(c);
  return n;
}

TEST(DeclaredTree, FreshProjectMatchesTheTable) {
  StateTree tree;
  declareFresh(tree);
  const std::vector<Row> rows = freshProjectRows();
  std::vector<std::vector<std::string>> patterns;
  for (const Row& r : rows) patterns.push_back(paths::split(r.pattern));
  std::vector<int> hits(rows.size(), 0);

  std::vector<std::string> at;
  walk(tree.root, at, [&](const std::vector<std::string>& path, const Property& p) {
    std::string text;
    for (const auto& s : path) text += (text.empty() ? "" : "/") + s;
    int matched = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& pat = patterns[i];
      if (pat.size() != path.size()) continue;
      bool ok = true;
      for (std::size_t s = 0; s < pat.size() && ok; ++s) ok = segMatches(pat[s], path[s]);
      if (!ok) continue;
      EXPECT_EQ(matched, -1) << text << " matches two rows";
      matched = static_cast<int>(i);
    }
    if (matched < 0) {
      ADD_FAILURE() << "undeclared property in the table: " << text;
      return;
    }
    const Row& r = rows[static_cast<std::size_t>(matched)];
    ++hits[static_cast<std::size_t>(matched)];
    EXPECT_EQ(p.type, r.type) << text;
    if (r.type == PropType::Text) {
      EXPECT_EQ(p.sval, r.text) << text;
    } else {
      EXPECT_FLOAT_EQ(p.fval, r.value) << text;
    }
    EXPECT_FLOAT_EQ(p.minValue, r.min) << text;
    EXPECT_FLOAT_EQ(p.maxValue, r.max) << text;
    EXPECT_EQ(flagsOf(p), r.flags) << text;
    if (r.type == PropType::Option) {
      const auto& names = optionList(p.optionNames);
      ASSERT_EQ(static_cast<int>(names.size()), r.optionCount) << text;
      EXPECT_EQ(names[static_cast<std::size_t>(r.value)], r.option) << text;
    } else {
      EXPECT_FALSE(p.optionNames) << text;
    }
  });
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(hits[i], expectedCount(patterns[i])) << "row " << rows[i].pattern;
}

TEST(DeclaredTree, NodesWithoutPropertiesExistEmpty) {
  StateTree tree;
  declareFresh(tree);
  for (const char* text : {"compositor/decks/0/cards/list", "compositor/decks/0/layers/2/effects/slots",
                           "compositor/decks/0/layers/0/content/effects/slots", "compositor/decks/0/master/effects/slots",
                           "compositor/decks/0/layers/1/mask/params", "compositor/decks/0/layers/1/content/params",
                           "workbench/params"}) {
    const StateNode* n = tree.findNode(paths::parse(text));
    ASSERT_NE(n, nullptr) << text;
    EXPECT_TRUE(n->children.empty() && n->props.empty()) << text;
  }
  for (const char* text : {"compositor/decks/0/order", "compositor/decks/0/layers/3", "compositor/decks/0/preview",
                           "compositor/decks/1/layers", "compositor/active/pos/16", "compositor/active/master/fx/0/effect"})
    EXPECT_EQ(tree.findNode(paths::parse(text)), nullptr) << text;
  EXPECT_EQ(tree.findProp(paths::parse("compositor/active/master/fx/0/effect")), nullptr);
}

TEST(DeclaredTree, CounterRisesOncePerCreatedNodeAndProperty) {
  StateTree tree;
  declareFresh(tree);
  EXPECT_EQ(tree.version, countNodesAndProps(tree.root));
  // A second pass creates nothing and so raises nothing.
  const auto before = tree.version;
  declareFresh(tree);
  EXPECT_EQ(tree.version, before);
}

TEST(DeclaredTree, OptionListsAreSharedAcrossProperties) {
  StateTree tree;
  declareFresh(tree);
  const auto list = [&](const char* text) { return tree.findProp(paths::parse(text))->optionNames.get(); };
  EXPECT_EQ(list("compositor/decks/0/layers/0/blendMode"), list("compositor/active/pos/9/blendMode"));
  EXPECT_EQ(list("outputs/0/kind"), list("outputs/7/kind"));
  EXPECT_EQ(list("compositor/decks/0/cardTransition"), list("compositor/active/cardTransition"));
  EXPECT_EQ(list("compositor/decks/0/layers/0/content/route/state"), contentStateOptions().get());
  EXPECT_EQ(blendModeOptions()->at(21), "Mask Inverted");
  EXPECT_EQ(blendModeName(22), "Over");
  EXPECT_EQ(fxKindOptions()->size(), 12u);
  EXPECT_EQ(fxKindName(-1), "None");
  EXPECT_EQ(kMacroPadNote.size(), 124u);
}

}  // namespace
}  // namespace ovrak::schema

namespace ovrak::schema {
namespace {
TEST(DeclaredTree, RepeatedPassInternsNoKeyAndNoPath) {
  StateTree first;
  declareFresh(first);
  (void)slotFadeSecPath(0);
  const auto keysBefore = keys::tableSize();
  StateTree second;
  declareFresh(second);
  declareFresh(second);
  EXPECT_EQ(keys::tableSize(), keysBefore);
}
}  // namespace
}  // namespace ovrak::schema
