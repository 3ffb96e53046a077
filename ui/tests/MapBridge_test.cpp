// Protocol maps and the controls on screen: the index by target, the find
// answer, the map-mode state and the Protocol Mappings window following the
// clicks of map mode, in whole headless shell frames.
#include <gtest/gtest.h>

#include "ShellHarness.h"
#include "ovrak/ui/MapBridge.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/Theme.h"
#include "shell/ShellImpl.h"

namespace ovrak::ui {
namespace {

void mbMap(StateTree& t, const std::string& protocol, const std::string& id, const std::string& target) {
  t.ensureProp(paths::parse("protocols/" + protocol + "/maps/" + id + "/target"), PropType::Text).sval = target;
}

TEST(MapBridgeIndex, ListsEveryMapOfATargetInProtocolThenMapOrder) {
  protocols::ui::makeProtocolUis();
  StateTree t;
  t.ensureProp(paths::parse("compositor/master/level"), PropType::Float);
  // OSC's node comes first in the tree; the protocol table still puts MIDI first.
  mbMap(t, "osc", "o1", "compositor/master/level");
  mbMap(t, "midi", "m2", "compositor/master/level");
  mbMap(t, "midi", "m1", "compositor/master/level");
  mbMap(t, "midi", "m3", "");                                  // aimed at nothing
  mbMap(t, "midi", "m4", "never/interned/keyForMapBridgeTest");  // unknown keys
  MappedTargets index;
  indexMappings(t, index);
  const PathId level = PathId::fromText("compositor/master/level");
  ASSERT_EQ(index[level].size(), 3u);
  const std::vector<std::pair<int, std::string>> want{{1, "m2"}, {1, "m1"}, {2, "o1"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(index[level][i].protocol, want[i].first);
    EXPECT_EQ(index[level][i].mapId, want[i].second);
  }
  EXPECT_FALSE(keys::find("keyForMapBridgeTest"));  // looking adds no key

  // Retargeted: the old target's list empties, the new one fills.
  t.findProp(paths::parse("protocols/osc/maps/o1/target"))->sval = "compositor/master";
  indexMappings(t, index);
  EXPECT_EQ(index[level].size(), 2u);
  EXPECT_EQ(index[PathId::fromText("compositor/master")].size(), 1u);
}

TEST(MapBridgeState, ProtocolCyclesThroughAllAndEveryProtocol) {
  protocols::ui::makeProtocolUis();
  const int n = int(protocolTable().size());
  MapModeState m;
  std::vector<int> seen;
  for (int i = 0; i <= n; ++i) {
    m.cycleProtocol();
    seen.push_back(m.protocol);
  }
  std::vector<int> want;
  for (int i = 1; i <= n; ++i) want.push_back(i);
  want.push_back(0);
  EXPECT_EQ(seen, want);
  m.protocol = n + 5;  // out of range: to the first
  m.cycleProtocol();
  EXPECT_EQ(m.protocol, 1);
}

TEST(MapBridgeState, LearnTargetPeekAndTheClickForgottenWhenMapModeEnds) {
  StateTree t;
  t.ensureProp(paths::parse("compositor/master/level"), PropType::Float);
  Property& learn = t.ensureProp(paths::parse("protocols/learn/target"), PropType::Text);
  MapModeState m;
  m.mapMode = true;
  m.lastLearnClick.control = paths::parse("compositor/master/level");
  learn.sval = "compositor/master/level";
  m.update(t, true, false);
  ASSERT_TRUE(m.learnTarget);
  EXPECT_EQ(paths::toText(*m.learnTarget), "compositor/master/level");
  EXPECT_TRUE(m.mapPeek);
  m.update(t, true, true);  // a text field wants the keys
  EXPECT_FALSE(m.mapPeek);
  learn.sval = "no/such/keyForLearnTargetTest";
  m.update(t, false, false);
  EXPECT_FALSE(m.learnTarget);
  EXPECT_TRUE(m.lastLearnClick.control);
  m.mapMode = false;
  m.update(t, true, false);
  EXPECT_FALSE(m.mapPeek);
  EXPECT_FALSE(m.lastLearnClick.control);
}

TEST(MapBridgeCorner, FarthestCornerFromTheControl) {
  struct Case {
    float x, y;
    int corner;
  };
  // A 1920 × 1060 work area below a 20-pixel menu bar.
  const Case cases[] = {{10, 30, 2}, {1900, 30, 3}, {1900, 1070, 0}, {10, 1070, 1}, {960, 550, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(mapsCornerFor(c.x - 5, c.y - 5, c.x + 5, c.y + 5, 0, 20, 1920, 1060, 12), c.corner) << c.x << "," << c.y;
}

struct MapBridgeShell : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;
  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    h->frames(2);
  }
  bool mapsOpen() const { return h->store.activeListsWindow("protocolMaps") || h->store.isPendingAdd("protocolMaps"); }
  // A click in map mode on a control at the given rectangle, as the overlay records it.
  void learnClick(float x0, float y0, float x1, float y1) {
    LearnClick& c = h->shell.mapState.lastLearnClick;
    c.control = paths::parse("compositor/master/level");
    c.target = *c.control;
    c.min[0] = x0, c.min[1] = y0, c.max[0] = x1, c.max[1] = y1;
    ++c.count;
  }
};

TEST_F(MapBridgeShell, AFindAnswerOpensTheMappingsOncePerSerial) {
  h->tree.ensureProp(paths::parse("protocols/find/serial"), PropType::Float);
  h->tree.ensureProp(paths::parse("protocols/find/result"), PropType::Text);
  Property& serial = *h->tree.findProp(paths::parse("protocols/find/serial"));
  Property& result = *h->tree.findProp(paths::parse("protocols/find/result"));
  result.sval = "midi/m7";
  serial.fval = 1.f;
  h->frames(2);
  EXPECT_TRUE(mapsOpen());
  // The window takes the answer: its MIDI tab comes forward with the map chosen.
  protocols::ui::MappingsWindows& maps = h->shell.impl().protocolWindows.mappings;
  EXPECT_EQ(maps.currentTab, "midi");
  EXPECT_EQ(maps.selectedMap["midi"], "m7");
  EXPECT_EQ(h->shell.mapsWindow.filterProtocol, 0) << "taken once";
  h->store.closeWindow("protocolMaps");
  h->frames(2);
  EXPECT_FALSE(mapsOpen());  // the same serial does nothing again
  for (const char* bad : {"midi", "midi/", "/m7"}) {
    result.sval = bad;
    serial.fval += 1.f;
    h->frames(1);
    EXPECT_FALSE(mapsOpen()) << bad;
  }
  result.sval = "osc/o2";
  serial.fval += 1.f;
  h->frames(1);
  EXPECT_TRUE(mapsOpen());
  h->frames(2);
  EXPECT_EQ(maps.currentTab, "osc");
  EXPECT_EQ(maps.selectedMap["osc"], "o2");
}

TEST_F(MapBridgeShell, TheControlOfTheMappingUnderThePointerIsLit) {
  h->tree.ensureProp(paths::parse("compositor/master/level"), PropType::Float);
  mbMap(h->tree, "midi", "m7", "compositor/master/level");
  mbMap(h->tree, "midi", "m8", "");
  h->tree.ensureProp(paths::parse("protocols/find/serial"), PropType::Float).fval = 1.f;
  h->tree.ensureProp(paths::parse("protocols/find/result"), PropType::Text).sval = "midi/m7";
  h->frames(3);
  ASSERT_TRUE(mapsOpen());
  const ProbeRect m7 = h->rect("row/m7"), m8 = h->rect("row/m8");
  h->moveTo(m7.cx(), m7.cy());
  h->frames(1);
  ASSERT_TRUE(h->shell.mapState.hoveredMapTarget);
  EXPECT_EQ(paths::toText(*h->shell.mapState.hoveredMapTarget), "compositor/master/level");
  EXPECT_EQ(h->shell.mapState.hoveredMapProtocol, 1);
  // A mapping aimed at nothing lights nothing, nor does a selected one away from the pointer.
  h->moveTo(m8.cx(), m8.cy());
  h->frames(1);
  EXPECT_FALSE(h->shell.mapState.hoveredMapTarget);
  h->moveTo(5, 1070);
  h->frames(1);
  EXPECT_FALSE(h->shell.mapState.hoveredMapTarget);
  EXPECT_EQ(h->shell.mapState.hoveredMapProtocol, 0);
}

TEST_F(MapBridgeShell, AClickInMapModeOpensTheMappingsInTheFarthestCorner) {
  h->shell.mapState.mapMode = true;
  learnClick(10, 30, 60, 50);  // near the top left
  h->frames(3);
  ASSERT_TRUE(mapsOpen());
  EXPECT_EQ(h->shell.mapsWindow.corner, 2);
  const ProbeRect w = h->rect("window/protocolMaps");
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  EXPECT_NEAR(w.x + w.w, vp->WorkPos.x + vp->WorkSize.x - 12.f * scale(), 1.f);
  EXPECT_NEAR(w.y + w.h, vp->WorkPos.y + vp->WorkSize.y - 12.f * scale(), 1.f);
  EXPECT_NEAR(w.w, 420.f * scale(), 1.f);

  // A second click while it shows does not move it.
  ImGui::SetWindowPos(h->shell.registry.find("protocolMaps")->imguiName().c_str(), ImVec2(300, 300));
  learnClick(1800, 1000, 1850, 1020);
  h->frames(2);
  EXPECT_NEAR(h->rect("window/protocolMaps").x, 300.f, 1.f);

  // Ending map mode closes the floating window.
  h->shell.mapState.mapMode = false;
  h->frames(2);
  EXPECT_FALSE(mapsOpen());
}

TEST_F(MapBridgeShell, APinnedMappingsWindowStaysWhenMapModeEnds) {
  h->shell.mapState.mapMode = true;
  learnClick(10, 30, 60, 50);
  h->frames(2);
  ASSERT_TRUE(mapsOpen());
  h->shell.mapsWindow.pinned = true;
  h->shell.mapState.mapMode = false;
  h->frames(2);
  EXPECT_TRUE(mapsOpen());
  h->store.closeWindow("protocolMaps");
  h->frames(1);
  EXPECT_FALSE(h->shell.mapsWindow.pinned);  // closing unpins
}

TEST_F(MapBridgeShell, TheMapChipFlipsMapModeAndForgetsTheLastClick) {
  h->click("mapChip");
  EXPECT_TRUE(h->shell.mapState.mapMode);
  h->shell.mapState.lastLearnClick.control = paths::parse("compositor/master/level");
  h->click("mapChip");
  EXPECT_FALSE(h->shell.mapState.mapMode);
  EXPECT_FALSE(h->shell.mapState.lastLearnClick.control);
  const int before = h->shell.mapState.protocol;
  h->click("protocolChip");
  EXPECT_EQ(h->shell.mapState.protocol, (before + 1) % int(protocolTable().size() + 1));
}

}  // namespace
}  // namespace ovrak::ui
