// The Protocol Mappings window's tabs: the list and its buttons, the map
// editor's fields, the set bar and the window's own controls, each read from
// the outbox after clicks.
#include "MappingsFixture.h"

namespace ovrak::protocols::ui::test {
namespace {

using PmArgs = std::vector<std::pair<std::string, std::string>>;

class ProtocolMappingsTest : public MappingsFixture {
 protected:
  ProtocolMappingsTest() { mappings(); }
  void selectTab(const std::string& kind) {
    windows.currentTab = kind;
    windows.selectTab = true;
    idle();
  }
};

TEST_F(ProtocolMappingsTest, AddFiresAddThenLearnAndRemoveTakesTheSelection) {
  putMap("midi", "m1", "");
  putMap("midi", "m2", "");
  selectTab("midi");
  click("Remove");
  EXPECT_TRUE(fires().empty()) << "nothing selected: Remove is off";

  click("row/m2");
  EXPECT_EQ(windows.selectedMap["midi"], "m2");
  click("Remove");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/midi/commands/mapRemove");
  EXPECT_EQ(fires()[0].args, (PmArgs{{"protocols/midi/commands/mapId", "m2"}}));
  EXPECT_EQ(windows.selectedMap["midi"], "");

  clearOutbox();
  click("row/m1");
  click("Add");
  ASSERT_EQ(fires().size(), 2u);
  EXPECT_EQ(fires()[0].path, "protocols/midi/commands/mapAdd");
  EXPECT_TRUE(fires()[0].args.empty());
  EXPECT_EQ(fires()[1].path, "protocols/midi/commands/learnMap");
  EXPECT_EQ(windows.selectedMap["midi"], "") << "Add clears the selection";
}

TEST_F(ProtocolMappingsTest, ANumberedEndpointPickerOffersNineEntriesAndClaimsTheMap) {
  putMap("midi", "m1", "");
  putText("protocols/midi/endpoints/pads/name", "Pads");
  put("protocols/midi/endpoints/pads/ordinal", 3.f);
  selectTab("midi");
  click("row/m1");
  click("##endpoint");
  const char* entries[] = {"Any Device", "Device 1", "Device 2", "Device 3 \xC2\xB7 Pads", "Device 4",
                           "Device 5",   "Device 6", "Device 7", "Device 8"};
  for (const char* e : entries) EXPECT_TRUE(h.probes.count(e)) << e;
  click("Device 3 \xC2\xB7 Pads");
  EXPECT_EQ(ovrak::test::outboxSetFloat(h.outbox.entries(), "protocols/midi/maps/m1/endpoint"), 3.f);
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/midi/commands/mapClaim");
  EXPECT_EQ(fires()[0].args, (PmArgs{{"protocols/midi/commands/mapId", "m1"}}));
}

TEST_F(ProtocolMappingsTest, ASlugEndpointPickerListsUniversesByNameAndClaimsTheMap) {
  putMap("artnet", "a1", "");
  selectTab("artnet");
  click("row/a1");
  click("##endpoint");
  EXPECT_FALSE(h.probes.count("Stage"));
  dismiss();
  put("protocols/artnet/endpoints/stage/dir", 0.f);
  putText("protocols/artnet/endpoints/stage/name", "Stage");
  put("protocols/artnet/endpoints/back/dir", 0.f);
  click("##endpoint");
  EXPECT_TRUE(h.probes.count("back")) << "an unnamed universe shows its slug";
  click("Stage");
  EXPECT_EQ(ovrak::test::outboxSetText(h.outbox.entries(), "protocols/artnet/maps/a1/endpoint"), "stage");
  ASSERT_FALSE(fires().empty());
  EXPECT_EQ(fires().back().path, "protocols/artnet/commands/mapClaim");
}

TEST_F(ProtocolMappingsTest, TheFeedbackComboShowsOnlyForAContinuousTargetedMapOfAFeedbackProtocol) {
  put("compositor/x/opacity", 0.f);
  struct Case {
    const char* kind;
    const char* target;
    float mode;
    bool shown;
  };
  const Case cases[] = {
      {"midi", "compositor/x/opacity", 0.f, true},
      {"midi", "compositor/x/opacity", 1.f, false},  // relative
      {"midi", "", 0.f, false},                      // reached only through its bind
      {"artnet", "compositor/x/opacity", 0.f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.target + " " + std::to_string(c.mode));
    const std::string id = std::string(c.kind) == "midi" ? "m1" : "a1";
    putMap(c.kind, id, c.target);
    put("protocols/" + std::string(c.kind) + "/maps/" + id + "/mode", c.mode);
    windows.selectedMap[c.kind] = id;
    selectTab(c.kind);
    idle();
    EXPECT_EQ(h.probes.count("Feedback") > 0, c.shown);
  }
  // Chosen, it writes its index.
  putMap("midi", "m1", "compositor/x/opacity");
  windows.selectedMap["midi"] = "m1";
  selectTab("midi");
  click("Feedback");
  click("Freeze");
  EXPECT_EQ(ovrak::test::outboxSetFloat(h.outbox.entries(), "protocols/midi/maps/m1/feedbackMode"), 1.f);
}

TEST_F(ProtocolMappingsTest, AssignTargetArmsTheRequestAndASecondPressCancelsIt) {
  putMap("midi", "m1", "");
  windows.selectedMap["midi"] = "m1";
  selectTab("midi");
  click("Assign target");
  EXPECT_EQ(aim.protocol, 1);
  EXPECT_EQ(aim.mapId, "m1");
  click("Assign target");
  EXPECT_EQ(aim.protocol, 1);
  EXPECT_EQ(aim.mapId, "");
}

TEST_F(ProtocolMappingsTest, MoveWalksTheCornersAndPinToggles) {
  selectTab("midi");
  for (int i = 1; i <= 4; ++i) {
    click("Move");
    EXPECT_EQ(windows.placement->corner, i % 4);
    EXPECT_TRUE(windows.placement->moveToCorner);
    windows.placement->moveToCorner = false;
  }
  click("Pin");
  EXPECT_TRUE(windows.placement->pinned);
  click("Pin");
  EXPECT_FALSE(windows.placement->pinned);

  // The tick places the window once, and only while the shell says it is active.
  click("Move");
  for (bool active : {false, true}) {
    body = [&](ovrak::ui::PanelCtx& panel) { windows.mappingsTick(panel, active); };
    idle();
    EXPECT_EQ(windows.placement->moveToCorner, !active);
  }
}

TEST_F(ProtocolMappingsTest, ASetSwitchClearsTheSelectionAndARenameDoesNot) {
  putMap("midi", "m1", "");
  models.push_back({});
  models[0].name = "midi";
  models[0].sets = {{"live", "Live"}, {"rehearsal", "Rehearsal"}};
  models[0].activeSetSlug = "live";
  models[0].activeSetName = "Live";
  selectTab("midi");
  click("row/m1");
  click("setbar/##set");
  click("setbar/item/rehearsal");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/midi/commands/setSwitch");
  EXPECT_EQ(fires()[0].args, (PmArgs{{"protocols/midi/commands/setName", "rehearsal"}}));
  EXPECT_EQ(windows.selectedMap["midi"], "");

  clearOutbox();
  click("row/m1");
  click("setbar/Rename");
  idle();
  click("Rename set/ok");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/midi/commands/setRename");
  EXPECT_EQ(fires()[0].args, (PmArgs{{"protocols/midi/commands/setSlug", "live"},
                                     {"protocols/midi/commands/setName", "Live"}}))
      << "the bar names the active set";
  EXPECT_EQ(windows.selectedMap["midi"], "m1");
}

TEST_F(ProtocolMappingsTest, AnOffProtocolShowsItsBannerWhoseButtonsSwitchItOnAndOpenSetup) {
  put("protocols/midi/enabled", 0.f);
  selectTab("midi");
  click("Protocol Setup");
  EXPECT_EQ(shell.summoned, std::vector<std::string>{"protocolSetup"});
  click("Enable");
  EXPECT_EQ(ovrak::test::outboxSetFloat(h.outbox.entries(), "protocols/midi/enabled"), 1.f);
  idle();
  EXPECT_FALSE(h.probes.count("Enable"));
}

TEST_F(ProtocolMappingsTest, AMappingTheShellAsksForIsSelectedInItsTab) {
  putMap("artnet", "a2", "");
  windows.placement->filterProtocol = 3;
  windows.placement->filterMapId = "a2";
  idle();
  idle();
  EXPECT_EQ(windows.selectedMap["artnet"], "a2");
  EXPECT_EQ(windows.currentTab, "artnet");
  EXPECT_EQ(windows.placement->filterMapId, "");
  EXPECT_TRUE(h.probes.count("Learn channel")) << "the editor of the asked-for map is open";
}

TEST_F(ProtocolMappingsTest, TheMapUnderThePointerIsWhatTheShellHighlights) {
  put("compositor/x/opacity", 0.f);
  putMap("midi", "m1", "compositor/x/opacity");
  putMap("midi", "m2", "compositor/nowhere/at/all");
  Path out;
  int protocol = 0;
  const auto lit = [&] { return windows.hoveredMapTarget(UiTree(h.tree, h.outbox), out, protocol); };
  EXPECT_FALSE(lit()) << "no list drawn yet";
  selectTab("midi");
  idle();
  ASSERT_TRUE(h.probes.count("row/m1"));
  const ovrak::ui::ProbeRect m1 = h.probes.at("row/m1"), m2 = h.probes.at("row/m2");
  draw(m1.cx(), m1.cy(), false);
  ASSERT_TRUE(lit());
  EXPECT_EQ(paths::toText(out), "compositor/x/opacity");
  EXPECT_EQ(protocol, 1);
  draw(m2.cx(), m2.cy(), false);
  EXPECT_FALSE(lit()) << "a target naming nothing";
  // A selected map is not lit once the pointer leaves its row.
  windows.selectedMap["midi"] = "m1";
  idle();
  idle();
  EXPECT_FALSE(lit());
}

TEST_F(ProtocolMappingsTest, AResolvedTargetCanBeLocatedAndAimedAtItsOtherAddresses) {
  put("deck/fader", 0.f);
  put("deck/pos/fader", 0.f);
  h.ctx.frame.addresses = [](const Path& p, bool) {
    return std::vector<ovrak::ui::ControlAddress>{{p, "", false}, {paths::parse("deck/pos/fader"), "Position", true}};
  };
  std::vector<std::string> located;
  windows.revealPath = [&](const Path& p) { located.push_back(paths::toText(p)); };
  putMap("midi", "m1", "deck/fader");
  windows.selectedMap["midi"] = "m1";
  selectTab("midi");
  click("Locate control");
  EXPECT_EQ(located, std::vector<std::string>{"deck/fader"});
  EXPECT_FALSE(h.probes.count("deck/fader")) << "the target itself is not offered";
  click("Position");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/commands/assign");
  EXPECT_EQ(fires()[0].args, (PmArgs{{"protocols/commands/assignProtocol", "midi"},
                                     {"protocols/commands/assignId", "m1"},
                                     {"protocols/commands/assignPath", "deck/pos/fader"}}));

  // A target naming nothing: shown as written, nothing to locate or aim.
  clearOutbox();
  putText("protocols/midi/maps/m1/target", "deck/nothing/here");
  click("Locate control");
  EXPECT_EQ(located.size(), 1u);
  EXPECT_FALSE(h.probes.count("Position"));
  // Without an assign request record the button does nothing.
  h.ctx.frame.aim = nullptr;
  click("Assign target");
  EXPECT_TRUE(fires().empty());
  // A selection whose map is gone shows the hint instead of an editor.
  windows.selectedMap["midi"] = "m9";
  idle();
  EXPECT_FALSE(h.probes.count("Locate control"));
}

TEST(ProtocolMappingsText, TargetsEndpointsAndPadStates) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  MappingsStubUi midi;
  ArtnetUi art;
  const auto text = [&](const std::string& p, const std::string& v) {
    tree.ensureProp(paths::parse(p), PropType::Text).sval = v;
  };
  const auto num = [&](const std::string& p, float v, PropType t = PropType::Float) {
    tree.ensureProp(paths::parse(p), t).fval = v;
  };
  num("compositor/decks/0/layers/2/opacity", 0.f);
  num("compositor/decks/0/layers/3/opacity", 0.f);
  text("protocols/midi/maps/m1/target", "compositor/decks/0/layers/2/opacity");
  text("protocols/midi/maps/m2/target", "");
  text("protocols/midi/maps/m2/missing", "compositor/gone/x\nsecond line");
  text("protocols/midi/maps/m3/target", "");
  text("protocols/midi/maps/m4/target", "");
  text("protocols/midi/maps/m5/target", "ab");
  // m4 reaches its target only through the MIDI bind.
  num("protocols/midi/maps/m4/out", 0.f);
  ASSERT_TRUE(tree.bindAs(paths::parse("compositor/decks/0/layers/3/opacity"),
                          PathId::of(paths::parse("protocols/midi/maps/m4/out")), BindClass::Midi));
  const std::pair<const char*, const char*> targets[] = {
      {"m1", "layers/2/opacity"},  {"m2", "compositor/gone/x  (missing)"}, {"m3", ""},
      {"m4", "layers/3/opacity"},  {"m5", "ab"},
  };
  for (const auto& [id, want] : targets) EXPECT_EQ(describeTarget(ui, midi, id), want) << id;

  text("protocols/midi/endpoints/pads/name", "Pads");
  num("protocols/midi/endpoints/pads/ordinal", 2.f);
  text("protocols/artnet/endpoints/stage/name", "Stage");
  text("protocols/artnet/endpoints/plain/name", "");
  EXPECT_EQ(endpointLabelFor(ui, midi, 0), "Any Device");
  EXPECT_EQ(endpointLabelFor(ui, midi, 2), "Device 2 \xC2\xB7 Pads");
  EXPECT_EQ(endpointLabelFor(ui, midi, 5), "Device 5");
  const std::pair<const char*, const char*> slugs[] = {
      {"", "(none)"}, {"stage", "Stage"}, {"plain", "plain"}, {"gone", "gone"}};
  for (const auto& [slug, want] : slugs) {
    StateNode map;
    map.ensureProp(keys::intern("endpoint"), PropType::Text).sval = slug;
    EXPECT_EQ(endpointLabel(ui, art, map), want) << slug;
  }

  num("grid/pads/3/fire", 0.f, PropType::Trigger);
  num("grid/pads/3/state", 0.f, PropType::Int);
  num("grid/pads/4/fire", 0.f, PropType::Trigger);
  num("grid/pads/4/state", 0.f, PropType::Float);
  const std::pair<const char*, bool> pads[] = {
      {"grid/pads/3/fire", true}, {"grid/pads/4/fire", false}, {"grid/pads/3/state", false}, {"", false},
      {"no/such/prop", false}};
  for (const auto& [target, want] : pads) {
    StateNode map;
    map.ensureProp(keys::intern("target"), PropType::Text).sval = target;
    EXPECT_EQ(hasPadState(ui, map), want) << target;
  }
}

}  // namespace
}  // namespace ovrak::protocols::ui::test
