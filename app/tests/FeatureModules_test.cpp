#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "modules/FeatureHooks.h"
#include "ovrak/Binds.h"
#include "ovrak/EntityParts.h"
#include "ovrak/StateTree.h"
#include "ovrak/app/FeatureModules.h"
#include "ovrak/cards/Extras.h"
#include "ovrak/mapping/SliceGeometry.h"
#include "ovrak/persistence/Store.h"

namespace ovrak {
namespace {

using Texts = std::vector<std::string>;

void resetEntityClasses() {
  auto& r = bindclasses::registry();
  std::lock_guard g(r.lock);
  r.names.clear();
}

struct Record {
  const char* id;
  const char* prefix;
  const char* title;
  const char* parts;  // L logic, E engine, U window part
  bool declared;
  Texts runsAfter;
  bool listState;
};

const std::vector<Record>& records() {
  static const std::vector<Record> r = {
      {"audio", "A", "Audio", "LEU", true, {}, false},
      {"mapping", "", "", "LEU", true, {}, false},
      {"transport", "", "", "U", false, {}, false},
      {"rhythmbox", "R", "Rhythm", "EU", true, {"audio"}, false},
      {"modulators", "", "", "LE", true, {"audio"}, false},
      {"sequencer", "Q", "Sequencer", "LEU", true, {"rhythmbox", "audio"}, true},
      {"minigames", "G", "MiniGames", "LEU", true, {}, false},
      {"porrik", "P", "Porrik", "EU", true, {"audio"}, false},
      {"router", "X", "Signal Router", "EU", true, {}, false},
      {"clocks", "C", "Clocks", "LEU", true, {"audio"}, false},
      {"timelines", "T", "Timelines", "LEU", true, {"clocks"}, false},
      {"surfaces", "", "", "LU", true, {}, false},
      {"led", "", "", "LEU", true, {"mapping"}, false},
  };
  return r;
}

TEST(FeatureTable, ThirteenRecordsInRegistrationOrder) {
  const std::vector<FeatureSpec> specs = entities::registeredSpecs();
  ASSERT_EQ(specs.size(), records().size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const FeatureSpec& s = specs[i];
    const Record& r = records()[i];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(s.id, r.id);
    EXPECT_EQ(s.stateKey, r.id);
    EXPECT_EQ(s.prefix, r.prefix);
    EXPECT_EQ(s.title, r.title);
    const std::string parts = r.parts;
    EXPECT_EQ(s.makeLogic != nullptr, parts.find('L') != std::string::npos);
    EXPECT_EQ(s.makeEngine != nullptr, parts.find('E') != std::string::npos);
    EXPECT_EQ(s.makeUi != nullptr, parts.find('U') != std::string::npos);
    EXPECT_EQ(s.declare != nullptr, r.declared);
    EXPECT_EQ(s.runsAfter, r.runsAfter);
    EXPECT_EQ(s.listState, r.listState);
    EXPECT_EQ(s.formatVersion, 1);
    EXPECT_EQ(s.bindClass, 1);
    EXPECT_EQ(s.signalPrefix, "");
    EXPECT_FALSE(s.stateRuleFlag);
    EXPECT_TRUE(s.rulePaths0.empty());
    EXPECT_EQ(s.pathsFn != nullptr, s.id == "modulators");
  }
}

Texts indexed(int count, const std::vector<const char*>& keys, bool keyMajor) {
  Texts out;
  for (std::size_t a = 0; a < (keyMajor ? keys.size() : std::size_t(count)); ++a)
    for (std::size_t b = 0; b < (keyMajor ? std::size_t(count) : keys.size()); ++b)
      out.push_back(keyMajor ? std::to_string(b) + "/" + keys[a] : std::to_string(a) + "/" + keys[b]);
  return out;
}

TEST(FeatureTable, OwnedAndPersistedPaths) {
  const std::map<std::string, std::pair<Texts, Texts>> lists = {
      {"audio", {{}, {"source", "channel", "inputGain", "bufferSize", "delay", "player"}}},
      {"mapping", {indexed(8, {"slices", "fixtures", "groups"}, true), {"sets"}}},
      {"rhythmbox", {{}, {"layout"}}},
      {"clocks", {{}, {"timecode/source", "timecode/mtcPort", "timecode/rate", "timecode/freewheelFrames"}}},
      {"timelines", {{}, {"rig", "result", "resultOk"}}},
      {"surfaces", {indexed(8, {"canvas", "elements"}, false), {"sets"}}},
      {"led",
       {{"defs", "fixtures", "chains", "controllers", "groups", "correction", "power"},
        {"rig", "mode", "bootMode", "liveLock", "fps", "fadeSec", "test", "sets", "delayMs", "overlapForbid"}}},
  };
  for (const FeatureSpec& s : entities::registeredSpecs()) {
    SCOPED_TRACE(s.id);
    auto it = lists.find(s.id);
    const std::pair<Texts, Texts> want = it == lists.end() ? std::pair<Texts, Texts>{} : it->second;
    EXPECT_EQ(s.ownedPaths, want.first);
    EXPECT_EQ(s.rulePaths1, want.second);
  }
  const FeatureSpec mapping = entities::registeredSpecs()[1];
  ASSERT_EQ(mapping.ownedPaths.size(), 24u);
  EXPECT_EQ(mapping.ownedPaths[0], "0/slices");
  EXPECT_EQ(mapping.ownedPaths[8], "0/fixtures");
  EXPECT_EQ(mapping.ownedPaths[23], "7/groups");
  const FeatureSpec surfaces = entities::registeredSpecs()[11];
  ASSERT_EQ(surfaces.ownedPaths.size(), 16u);
  EXPECT_EQ(surfaces.ownedPaths[1], "0/elements");
  EXPECT_EQ(surfaces.ownedPaths[2], "1/canvas");
}

struct Window {
  const char* feature;
  std::string id;
  std::string title;
  std::string imguiName;
  float width, height;
  int section;
  const char* summary;
  const char* helpSlug;
  int deck;
  const char* group;
  FeaturePanel::TitleFn titleFor;
};

std::vector<Window> expectedWindows() {
  using namespace features;
  std::vector<Window> w = {
      {"audio", "audio", "Audio", "", 0, 0, 1, "", "audio", -1, "", nullptr},
      {"audio", "audioSetup", "Audio Setup", "", 0, 0, 2, "", "audio-setup", -1, "", nullptr},
      {"audio", "player", "Player", "", 0, 0, 1, "", "player", -1, "", nullptr},
  };
  auto addIndexed = [&](const char* feature, const char* id, const char* title, int count, float width,
                        float height, int section, const char* slug, const char* group,
                        FeaturePanel::TitleFn fn) {
    for (int i = 0; i < count; ++i) {
      const std::string wid = id + std::to_string(i);
      w.push_back({feature, wid, title + std::to_string(i + 1), "###" + wid, width, height, section, "", slug, i,
                   group, fn});
    }
  };
  addIndexed("mapping", "mapping", "Mapping ", 8, 0, 0, 2, "mapping", "Mappings", mappingWindowTitle);
  const std::vector<Window> rest1 = {
      {"mapping", "mappingSets", "Mapping Sets", "Mapping Sets", 560, 440, 3, "", "mapping-sets", -1, "", nullptr},
      {"transport", "transport", "Transport", "", 1200, 76, 1, "", "transport", -1, "", nullptr},
      {"rhythmbox", "rhythmbox", "RhythmBox", "", 0, 0, 1, "beat-locked signals to drive controls", "rhythmbox", -1,
       "", nullptr},
      {"sequencer", "sequencer", "Sequencer", "", 0, 0, 1, "four step-sequenced signals on the beat grid",
       "sequencer", -1, "", nullptr},
      {"minigames", "minigames", "MiniGames", "", 0, 0, 1,
       "Pong, a tunnel dodger and Tetris at the show's tempo \u2014 two trigger signals", "minigames", -1, "",
       nullptr},
      {"porrik", "porrik", "Porrik", "", 0, 0, 1, "the cat who eases the Main Throttle down when the music stops",
       "porrik", -1, "", nullptr},
      {"router", "router", "Signal Router", "", 0, 0, 0, "one hand, many controls", "router", -1, "", nullptr},
      {"clocks", "clocks", "Clocks - experimental", "", 640, 420, 1, "", "clocks", -1, "", nullptr},
  };
  w.insert(w.end(), rest1.begin(), rest1.end());
  addIndexed("timelines", "timeline", "Timeline ", 4, 960, 360, 0, "timeline", "Timelines", timelineWindowTitle);
  addIndexed("surfaces", "surface", "Surface ", 8, 0, 0, 0, "surface", "Surfaces", surfaceWindowTitle);
  const std::vector<Window> rest2 = {
      {"surfaces", "surfaceSets", "Surface Sets", "Surface Sets", 560, 440, 3, "", "surface-sets", -1, "", nullptr},
      {"surfaces", "surfaceDesigner", "Surface Designer", "", 380, 640, 0, "", "surface-designer", -1, "", nullptr},
      {"led", "ledInspector", "LED Inspector - experimental", "", 380, 760, 2, "", "led-inspector", -1, "", nullptr},
      {"led", "ledRigs", "LED Rig Management - experimental", "", 560, 440, 3, "", "led-rigs", -1, "", nullptr},
      {"led", "ledPatch", "LED Patch - experimental", "", 760, 520, 2, "", "led-patch", -1, "", nullptr},
      {"led", "ledPower", "LED Power - experimental", "", 760, 480, 2, "", "led-power", -1, "", nullptr},
      {"led", "ledLive", "LED Live - experimental", "", 640, 260, 0, "", "led-live", -1, "", nullptr},
      {"led", "ledDiagnose", "LED Diagnose - experimental", "", 720, 520, 2, "", "led-diagnose", -1, "", nullptr},
      {"led", "ledLibrary", "LED Library - experimental", "", 560, 620, 2, "", "led-library", -1, "", nullptr},
  };
  w.insert(w.end(), rest2.begin(), rest2.end());
  return w;
}

TEST(FeatureTable, WindowsOfEveryFeatureInOrder) {
  std::vector<std::pair<std::string, FeaturePanel>> got;
  for (const FeatureSpec& s : entities::registeredSpecs())
    for (const FeaturePanel& p : s.panels) got.emplace_back(s.id, p);
  const std::vector<Window> want = expectedWindows();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [feature, p] = got[i];
    const Window& w = want[i];
    SCOPED_TRACE(w.id);
    EXPECT_EQ(feature, w.feature);
    EXPECT_EQ(p.id, w.id);
    EXPECT_EQ(p.title, w.title);
    EXPECT_EQ(p.imguiName, w.imguiName);
    EXPECT_EQ(p.defaultSize.width, w.width);
    EXPECT_EQ(p.defaultSize.height, w.height);
    EXPECT_EQ(p.section, w.section);
    EXPECT_EQ(p.summary, w.summary);
    EXPECT_EQ(p.helpSlug, w.helpSlug);
    EXPECT_EQ(p.deck, w.deck);
    EXPECT_EQ(p.group, w.group);
    EXPECT_EQ(p.titleFor, w.titleFor);
    EXPECT_EQ(p.windowFlags, 0);
    EXPECT_EQ(p.flagByte, 0);
  }
}

TEST(FeatureTable, EachCallReturnsFreshCopies) {
  std::vector<FeatureSpec> first = entities::registeredSpecs();
  first[0].signalPrefix = "Z";
  first[0].panels.clear();
  first[5].runsAfter.push_back("led");
  first.pop_back();
  const std::vector<FeatureSpec> second = entities::registeredSpecs();
  ASSERT_EQ(second.size(), 13u);
  EXPECT_EQ(second[0].signalPrefix, "");
  EXPECT_EQ(second[0].panels.size(), 3u);
  EXPECT_EQ(second[5].runsAfter, (Texts{"rhythmbox", "audio"}));
  EXPECT_EQ(second[12].id, "led");
}

TEST(FeatureTable, TickOrderKeepsTheTableOrder) {
  resetEntityClasses();
  EntityRegistry registry;
  std::string reason;
  ASSERT_TRUE(entities::tickOrder(registry, entities::registeredSpecs(), &reason)) << reason;
  EXPECT_EQ(reason, "");
  ASSERT_EQ(registry.specs.size(), records().size());
  for (std::size_t i = 0; i < records().size(); ++i) {
    const FeatureSpec& s = registry.specs[i];
    SCOPED_TRACE(records()[i].id);
    EXPECT_EQ(s.id, records()[i].id);
    EXPECT_EQ(s.signalPrefix, records()[i].prefix);
    // Only the transport, which has nothing but windows, keeps the Rhythm class.
    if (s.id == "transport") {
      EXPECT_TRUE(s.windowOnly());
      EXPECT_EQ(s.bindClass, 1);
    } else {
      EXPECT_FALSE(s.windowOnly());
      EXPECT_EQ(s.bindClass, std::int32_t(bindclasses::registerEntity(s.id)));
      EXPECT_NE(s.bindClass, 1);
    }
  }
  // The sequencer's parts work on its first instance.
  const FeatureSpec* seq = registry.find("sequencer");
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(paths::toText(seq->statePath(0)), "sequencer/0");
  EXPECT_EQ(paths::toText(registry.find("audio")->statePath(0)), "audio");
}

TEST(FeatureTable, RealRegistryDeclaresWiresAndCreatesTheBuiltParts) {
  resetEntityClasses();
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, entities::registeredSpecs(), nullptr));
  StateTree tree;
  registry.declareAll(tree);
  for (const FeatureSpec& s : registry.specs)
    EXPECT_EQ(tree.findNode(paths::parse(s.stateKey)) != nullptr, s.declare != nullptr) << s.id;

  StoreHub hub("/nonexistent-root");
  registry.wireStores(hub);
  auto has = [&](const char* text) {
    const Path p = paths::parse(text);
    for (const Path& q : hub.registeredPaths)
      if (q == p) return true;
    return false;
  };
  EXPECT_EQ(hub.registeredPaths.size(), 24u + 16u + 7u);
  EXPECT_TRUE(has("mapping/7/groups"));
  EXPECT_TRUE(has("surfaces/0/canvas"));
  EXPECT_TRUE(has("led/power"));
  EXPECT_EQ(hub.serializers.size(), 1u);
  EXPECT_EQ(hub.rules.ruleFor(paths::parse("audio/inputGain")), std::optional<std::uint8_t>(1));
  EXPECT_EQ(hub.rules.ruleFor(paths::parse("audio/level")), std::optional<std::uint8_t>(0));
  EXPECT_EQ(hub.rules.ruleFor(paths::parse("clocks/timecode/rate")), std::optional<std::uint8_t>(1));
  EXPECT_FALSE(hub.rules.ruleFor(paths::parse("transport/x")).has_value());

  // Of the features' own engine and window parts only the mapping and LED engine parts exist yet.
  EngineEntities engine;
  engine.create(registry);
  ASSERT_EQ(engine.entries.size(), 2u);
  int mappingParts = 0, ledParts = 0;
  for (const auto& e : engine.entries) {
    mappingParts += dynamic_cast<mapping::MappingEnginePart*>(e.part.get()) != nullptr;
    ledParts += e.spec->id == "led";
  }
  EXPECT_EQ(mappingParts, 1);
  EXPECT_EQ(ledParts, 1);
  UiEntities ui;
  ui.create(registry);
  EXPECT_TRUE(ui.entries.empty());
}

// The card extras travel with the LED look keys exactly as the LED logic declares them.
TEST(FeatureTable, CardExtrasCarryTheLedLookTheLedLogicDeclares) {
  resetEntityClasses();
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, entities::registeredSpecs(), nullptr));
  StateTree tree;
  registry.declareAll(tree);
  const Path group = paths::parse("led/look/3/group");
  const Path level = paths::parse("led/look/3/level");
  tree.setText(group, "wall");
  tree.setFloat(level, 0.25f);
  const nlohmann::json captured = cards::captureExtras(tree, 0);  // led/cardDeck is 0 as declared
  ASSERT_TRUE(captured.contains("led")) << captured.dump();
  tree.setText(group, "");
  tree.setFloat(level, 1.f);
  EXPECT_TRUE(cards::applyExtras(tree, 0, captured));
  EXPECT_EQ(tree.findProp(group)->sval, "wall");
  EXPECT_FLOAT_EQ(tree.findProp(level)->fval, 0.25f);
}

TEST(FeatureTable, ModulatorSlotsJoinTheSnapshot) {
  StateTree tree;
  std::vector<Path> paths;
  features::modulatorSnapshotPaths(tree, paths);
  EXPECT_TRUE(paths.empty());
  { NodeEditScope scope(tree, paths::parse("modulators/slots/0")); }
  { NodeEditScope scope(tree, paths::parse("modulators/slots/3")); }
  { NodeEditScope scope(tree, paths::parse("modulators/other")); }
  paths.push_back(paths::parse("kept"));
  features::modulatorSnapshotPaths(tree, paths);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths::toText(paths[0]), "kept");
  EXPECT_EQ(paths::toText(paths[1]), "modulators/slots/0");
  EXPECT_EQ(paths::toText(paths[2]), "modulators/slots/3");
}

}  // namespace
}  // namespace ovrak
