// The built-in window table row by row, its bare copy, and the registry the
// shell builds from it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

#include "ShellHarness.h"
#include "ovrak/Entities.h"
#include "ovrak/ui/PanelRegistry.h"

namespace ovrak::ui {
namespace {

struct Row {
  std::string id, title, name;
  float w, h;
  int deck, section;
  std::string slug, group;
  int flags;
  bool titleFor;
};

std::vector<Row> expectedRows() {
  std::vector<Row> rows;
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({"deck" + n, "Deck " + std::to_string(i + 1), "###Deck" + n, 1200, 820, i, 0, "deck", "Decks", 0,
                    true});
  }
  rows.push_back({"library", "Library", "###Library", 0, 0, -1, 0, "library", "", 0, false});
  rows.push_back({"pluginInfo", "Plugin Info", "###PluginInfo", 0, 0, -1, 0, "plugin-info", "", 0, false});
  rows.push_back({"parameters", "Parameters", "###Parameters", 0, 0, -1, 0, "parameters", "", 0, false});
  rows.push_back({"macros", "Macros", "Macros", 0, 0, -1, 0, "macros", "", 0, false});
  rows.push_back({"monitor", "Monitor", "###Monitor", 0, 0, 0, 0, "monitor", "Monitors", 0, false});
  for (int i = 1; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    rows.push_back({"monitor" + n, "Monitor " + n, "###Monitor" + n, 0, 0, i, 0, "monitor", "Monitors", 0, false});
  }
  const Row singles[] = {
      {"flow", "Flow", "Flow", 960, 600, -1, 0, "flow", "", 0, false},
      {"cues", "Cues - experimental", "Cues - experimental", 980, 600, -1, 0, "cues", "", 0, false},
      {"cueList", "Cue List - experimental", "Cue List - experimental", 720, 560, -1, 0, "cue-list", "", 0, false},
      {"rundown", "Rundown - experimental", "Rundown - experimental", 760, 640, -1, 0, "rundown", "", 0, false},
      {"cardBrowser", "Card Browser", "Card Browser", 720, 560, -1, 0, "card-browser", "", 0, false},
      {"navigation", "Navigation", "Navigation", 560, 620, -1, 0, "navigation", "", 0, false},
      {"notepad", "Notepad", "Notepad", 560, 480, -1, 0, "notepad", "", 0, false},
      {"project", "Project", "Project", 0, 0, -1, 2, "project", "", 0, false},
      {"shaderEditor", "Shader Editor", "###ShaderEditor", 760, 720, -1, 2, "shader-editor", "", 1024, false},
      {"output", "Output", "Output", 560, 680, -1, 2, "output", "", 0, false},
      {"retargetClips", "Retarget Clips", "Retarget Clips", 720, 460, -1, 2, "retarget-clips", "", 0, false},
      {"protocolSetup", "Protocol Setup", "Protocol Setup", 760, 620, -1, 2, "protocol-setup", "", 0, false},
      {"protocolMaps", "Protocol Mappings", "Protocol Mappings", 960, 620, -1, 2, "protocol-maps", "", 0, false},
      {"showManager", "Show Manager", "Show Manager", 560, 520, -1, 3, "show-manager", "", 0, false},
      {"midiSets", "MIDI Sets", "MIDI Sets", 560, 420, -1, 3, "midi-sets", "", 0, false},
      {"oscSets", "OSC Sets", "OSC Sets", 560, 420, -1, 3, "osc-sets", "", 0, false},
      {"artnetSets", "Art-Net Sets", "Art-Net Sets", 560, 420, -1, 3, "artnet-sets", "", 0, false},
      {"palettes", "Palettes", "Palettes", 760, 620, -1, 3, "palettes", "", 0, false},
      {"performance", "Performance", "Performance", 860, 820, -1, 4, "performance", "", 0, false},
      {"log", "Log", "Log", 820, 480, -1, 4, "log", "", 0, false},
      {"stateTree", "State Tree", "State Tree", 760, 640, -1, 4, "state-tree", "", 0, false},
      {"help", "Help", "Help", 900, 680, -1, 5, "home", "", 0, false},
      {"glossary", "Glossary", "Glossary", 560, 520, -1, 5, "glossary", "", 0, false},
      {"shortcuts", "Keyboard shortcuts", "Keyboard shortcuts", 640, 560, -1, 5, "shortcuts", "", 0, false},
      {"start", "Start here", "Start here", 420, 300, -1, 5, "start", "", 0, false},
  };
  rows.insert(rows.end(), std::begin(singles), std::end(singles));
  return rows;
}

// One line per definition, so a wrong field shows beside the expected one.
std::string rowText(const Row& r) {
  char size[32];
  std::snprintf(size, sizeof size, "%gx%g", double(r.w), double(r.h));
  return r.id + " | " + r.title + " | " + r.name + " | " + size + " | deck " + std::to_string(r.deck) +
         " | section " + std::to_string(r.section) + " | " + r.slug + " | " + r.group + " | flags " +
         std::to_string(r.flags) + (r.titleFor ? " | titleFor" : "");
}

std::string defText(const FeaturePanel& d) {
  EXPECT_FALSE(d.titleOnly) << d.id;
  EXPECT_TRUE(d.summary.empty()) << d.id;
  return rowText({d.id, d.title, d.imguiName, d.defaultSize.width, d.defaultSize.height, d.deck, d.section,
                  d.helpSlug, d.group, d.windowFlags, d.titleFor != nullptr});
}

TEST(PanelRegistry, TheBuiltinTableHoldsEveryWindowInOrder) {
  static_assert(ImGuiWindowFlags_MenuBar == 1024);
  const std::vector<Row> rows = expectedRows();
  const std::vector<BuiltinPanel>& table = panelDefs();
  const std::vector<FeaturePanel>& bare = builtinWindowDefs();
  ASSERT_EQ(table.size(), rows.size());
  ASSERT_EQ(bare.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(defText(table[i].def), rowText(rows[i]));
    EXPECT_EQ(defText(bare[i]), rowText(rows[i]));
    EXPECT_NE(table[i].body, nullptr) << rows[i].id;
  }
  // Only the deck windows have a live label; only the help and mappings windows a tick.
  for (const BuiltinPanel& b : table) {
    EXPECT_EQ(b.label != nullptr, b.def.group == "Decks") << b.def.id;
    EXPECT_EQ(b.tick != nullptr, b.def.id == "help" || b.def.id == "protocolMaps") << b.def.id;
  }
}

TEST(PanelRegistry, TheShellRegistersTheBuiltinWindowsFirstAndInTableOrder) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  const std::vector<PanelDef>& entries = h.shell.registry.entries();
  const std::vector<BuiltinPanel>& table = panelDefs();
  ASSERT_GE(entries.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(entries[i].def.id, table[i].def.id);
    EXPECT_TRUE(entries[i].body);
    EXPECT_EQ(bool(entries[i].label), table[i].label != nullptr);
    EXPECT_EQ(bool(entries[i].tick), table[i].tick != nullptr);
  }
  // The store's list of known windows starts with the same definitions after the first frame.
  h.frame();
  const std::vector<WorkspaceStore::WindowDef>& known = h.store.knownWindows();
  ASSERT_GE(known.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(known[i].id, table[i].def.id);
    EXPECT_EQ(known[i].imguiName, table[i].def.imguiWindowName());
    EXPECT_FALSE(known[i].entity);
  }
}

TEST(PanelRegistry, ADeckWindowWaitsListedWhileItsDeckIsGoneAndComesBackWithIt) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  Property& live = h.tree.ensureProp(paths::parse("compositor/decks/1/live"), PropType::Bool);
  h.frame();  // the store learns the windows
  h.store.setWindowOpen("deck1", true);
  h.store.setWindowOpen("notepad", true);
  const auto drawn = [](const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->LastFrameActive == ImGui::GetFrameCount();
  };
  for (const float value : {1.f, 0.f, 1.f}) {
    SCOPED_TRACE(value);
    live.fval = value;
    h.frames(2);
    EXPECT_EQ(drawn("###Deck1"), value != 0.f);
    EXPECT_TRUE(h.store.activeListsWindow("deck1"));
    EXPECT_TRUE(drawn("Notepad")) << "a window without a title function depends on the workspace alone";
  }
}

TEST(PanelRegistry, AFeaturesWindowFollowsTheBuiltinOnesUnlessItsIdIsTaken) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  const std::size_t builtins = panelDefs().size();
  EXPECT_EQ(h.shell.registry.entries().size(), builtins);
  // Without a store (outside a frame) no window counts as shown.
  for (const BuiltinPanel& b : panelDefs()) EXPECT_FALSE(h.shell.isWindowShown(b.def.id)) << b.def.id;

  EntityRegistry catalog;
  FeatureSpec lfo;
  lfo.id = "lfos";
  lfo.stateKey = "lfos";
  lfo.addWindow("lfoList", "LFO List", 1).addWindow("notepad", "LFO Notes", 1);
  catalog.specs.push_back(std::move(lfo));
  h.shell.attach(&catalog, nullptr);
  const std::vector<PanelDef>& entries = h.shell.registry.entries();
  ASSERT_EQ(entries.size(), builtins + 1);
  EXPECT_EQ(entries.back().def.id, "lfoList");
  EXPECT_EQ(h.shell.registry.find("notepad")->def.title, "Notepad");

  testing::internal::CaptureStderr();
  h.frames(2);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line =
      "WorkspaceStore: entity window id 'notepad' collides with an existing window; ignoring it\n";
  EXPECT_EQ(err, line);
  EXPECT_EQ(h.store.findWindow("notepad")->title, "Notepad");
  ASSERT_NE(h.store.findWindow("lfoList"), nullptr);
  EXPECT_TRUE(h.store.findWindow("lfoList")->entity);
  h.shell.attach(nullptr, nullptr);
}

}  // namespace
}  // namespace ovrak::ui
