// The learn view of the mappings window while a control picked in map mode
// waits for input: its addresses, the maps on each, what else drives them,
// and the buttons, read from the outbox.
#include "MappingsFixture.h"

namespace ovrak::protocols::ui::test {
namespace {

using PlArgs = std::vector<std::pair<std::string, std::string>>;

class ProtocolMappingsLearnTest : public MappingsFixture {
 protected:
  ProtocolMappingsLearnTest() {
    mappings();
    put("deck/fader", 0.f);
    put("deck/pos/fader", 0.f);
    mapMode = true;
    pickControl("deck/fader");
    h.ctx.frame.addresses = [this](const Path& p, bool) {
      std::vector<ovrak::ui::ControlAddress> out{{p, "", false}};
      if (twin) out.push_back({paths::parse("deck/pos/fader"), "Position", true});
      return out;
    };
  }
  void pickControl(const std::string& path) {
    pick.control = paths::parse(path);
    pick.target = *pick.control;
    ++pick.count;
    learnTarget = pick.control;
  }
  void bindMidiMap(const std::string& target, const std::string& id, BindClass cls = BindClass::Midi) {
    putMap("midi", id, "");
    const std::string out = "protocols/midi/maps/" + id + "/out";
    ASSERT_TRUE(h.tree.bindAs(paths::parse(target), PathId::of(paths::parse(out)), cls));
  }

  bool twin = false;
};

TEST_F(ProtocolMappingsLearnTest, AnUnmappedAddressArmsALearnForTheLearnProtocol) {
  struct Case {
    int protocol;
    const char* protocols;
  };
  for (const Case& c : {Case{0, ""}, Case{1, "midi"}, Case{3, "artnet"}}) {
    SCOPED_TRACE(c.protocol);
    learnProtocol = c.protocol;
    clearOutbox();
    click("deck/fader/learnhere");
    EXPECT_TRUE(windows.learnShown);
    const auto f = fires();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].path, "protocols/commands/learnArm");
    EXPECT_EQ(f[0].args, (PlArgs{{"protocols/commands/learnPath", "deck/fader"},
                                 {"protocols/commands/learnProtocols", c.protocols}}));
  }
  EXPECT_TRUE(h.probes.count("lands/deck/fader"));
  EXPECT_FALSE(h.probes.count("deck/fader/m1/moveto"));
}

TEST_F(ProtocolMappingsLearnTest, AMapBoundThroughItsClassIsListedOnceWithItsButtons) {
  twin = true;
  bindMidiMap("deck/fader", "m1");
  idle();
  EXPECT_TRUE(h.probes.count("row/m1"));
  for (const auto& [name, rect] : h.probes) EXPECT_NE(name.rfind("chip/", 0), 0u) << name << ": not again under Also driven by";
  EXPECT_FALSE(h.probes.count("deck/fader/learnhere"));
  EXPECT_TRUE(h.probes.count("deck/pos/fader/learnhere")) << "the position has no map yet";
  EXPECT_TRUE(h.probes.count("Learn message")) << "the first map's editor is shown";

  click("deck/fader/m1/learn");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/midi/commands/learnMap");
  EXPECT_EQ(fires()[0].args, (PlArgs{{"protocols/midi/commands/mapId", "m1"}}));

  clearOutbox();
  click("deck/fader/m1/moveto");
  ASSERT_TRUE(h.probes.count("moveto/Position"));
  EXPECT_FALSE(h.probes.count("moveto/deck/fader")) << "the popup offers only the other addresses";
  click("moveto/Position");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/commands/assign");
  EXPECT_EQ(fires()[0].args, (PlArgs{{"protocols/commands/assignProtocol", "midi"},
                                     {"protocols/commands/assignId", "m1"},
                                     {"protocols/commands/assignPath", "deck/pos/fader"}}));
}

TEST_F(ProtocolMappingsLearnTest, OtherDriversShowAsChipsAndAHardBindHidesTheRest) {
  Property& signal = h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float);
  signal.signal = true;
  const PathId rhythm = PathId::of(paths::parse("rhythmbox/ch/0/out"));
  ASSERT_TRUE(h.tree.bindAs(paths::parse("deck/fader"), rhythm, BindClass::Rhythm));
  idle();
  const std::string chip = "chip/" + ovrak::ui::bindSourceName(rhythm, nullptr);
  EXPECT_TRUE(h.probes.count(chip));
  EXPECT_TRUE(h.probes.count("deck/fader/learnhere")) << "a chip is no map: learning is still offered";

  put("show/master", 0.f);
  const PathId hard = PathId::of(paths::parse("show/master"));
  ASSERT_TRUE(h.tree.bindAs(paths::parse("deck/fader"), hard, BindClass::Hard));
  idle();
  EXPECT_FALSE(h.probes.count(chip));
  EXPECT_TRUE(h.probes.count("chip/" + ovrak::ui::bindSourceName(hard, nullptr)));
}

TEST_F(ProtocolMappingsLearnTest, RemovingTheSelectedMapClearsTheSelection) {
  bindMidiMap("deck/fader", "m1");
  windows.selectedMap["midi"] = "m1";
  click("deck/fader/m1/remove");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/midi/commands/mapRemove");
  EXPECT_EQ(windows.selectedMap["midi"], "");
}

TEST_F(ProtocolMappingsLearnTest, TheEditorButtonShowsTheTabsUntilTheNextPick) {
  putMap("artnet", "a1", "deck/fader");  // named by its target text
  bindMidiMap("deck/fader", "m1");
  ovrak::ui::MappedTargets index;
  ovrak::ui::indexMappings(h.tree, index);
  h.ctx.frame.mapsByTarget = &index;
  windows.selectedMap["artnet"] = "a1";
  idle();
  EXPECT_TRUE(h.probes.count("row/a1"));
  EXPECT_TRUE(h.probes.count("Learn channel")) << "the selected map is the one edited";

  click("Editor");
  EXPECT_TRUE(windows.editorForced);
  EXPECT_EQ(windows.currentTab, "artnet");
  idle();
  EXPECT_FALSE(windows.learnShown);
  EXPECT_TRUE(h.probes.count("Reveal Files")) << "the tabs are back";

  pickControl("deck/fader");
  idle();
  EXPECT_TRUE(windows.learnShown) << "a new pick returns to the learn view";
  mapMode = false;
  idle();
  EXPECT_FALSE(windows.learnShown) << "only while map mode is on";
}

}  // namespace
}  // namespace ovrak::protocols::ui::test
