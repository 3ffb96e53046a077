#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <variant>
#include <vector>

#include "MapModeFixture.h"
#include "ovrak/Keys.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamControls.h"

namespace ovrak::ui {
namespace {

TEST_F(MapModeTest, ProtocolTableRegistersOnceByName) {
  const int before = static_cast<int>(protocolTable().size());
  registerProtocol({"midi", "MIDI 2", "N", 2, 0xFF000001u});
  EXPECT_EQ(static_cast<int>(protocolTable().size()), before);
  EXPECT_EQ(protocolNumber("midi"), 1);
  EXPECT_STREQ(protocolLabel(1), "MIDI 2");
  EXPECT_EQ(protocolColor(1), 0xFF000001u);
  registerProtocol({"midi", "MIDI", "M", 2, 0xFFFF82B4u});
  EXPECT_STREQ(protocolLabel(0), "All");
  EXPECT_EQ(protocolColor(before + 1), 0xFFFFBE78u);
  EXPECT_EQ(protocolNumber("dmx"), -1);
  ASSERT_NE(protocolByBindClass(3), nullptr);
  EXPECT_EQ(protocolByBindClass(3)->name, "osc");
}

TEST_F(MapModeTest, AClickArmsALearnInsteadOfMovingTheSlider) {
  click();
  const std::vector<UiEdit> e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UiEditKind::fire);
  EXPECT_EQ(paths::toText(e[0].path), "protocols/commands/learnArm");
  EXPECT_EQ(argText(e[0], "learnPath"), "a/x");
  EXPECT_EQ(argText(e[0], "learnProtocols"), "midi");
  EXPECT_EQ(learn.count, 1);
  ASSERT_TRUE(learn.control);
  EXPECT_EQ(paths::toText(*learn.control), "a/x");
}

TEST_F(MapModeTest, PreferPositionalArmsTheTwinButRecordsTheControl) {
  h.ctx.preferPositional = true;
  protocol = 0;
  click();
  const std::vector<UiEdit> e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(argText(e[0], "learnPath"), "twin/x");
  EXPECT_EQ(argText(e[0], "learnProtocols"), "");
  EXPECT_EQ(paths::toText(*learn.control), "a/x");
  EXPECT_EQ(paths::toText(learn.target), "twin/x");
}

TEST_F(MapModeTest, AWaitingMappingIsAssignedOnceThenLearnResumes) {
  aim = MapAim{2, "o7"};
  click();
  std::vector<UiEdit> e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(paths::toText(e[0].path), "protocols/commands/assign");
  EXPECT_EQ(argText(e[0], "assignProtocol"), "osc");
  EXPECT_EQ(argText(e[0], "assignId"), "o7");
  EXPECT_EQ(argText(e[0], "assignPath"), "a/x");
  EXPECT_TRUE(aim.mapId.empty());
  EXPECT_EQ(aim.protocol, 2);
  click();
  e = edits();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(paths::toText(e[1].path), "protocols/commands/learnArm");
}

TEST_F(MapModeTest, PickModeTakesTheOwnPathAndEnds) {
  mapMode = false;
  h.ctx.preferPositional = true;
  h.ctx.pickMode = true;
  click();
  EXPECT_TRUE(edits().empty());
  EXPECT_FALSE(h.ctx.pickMode);
  ASSERT_TRUE(h.ctx.pickedPath);
  EXPECT_EQ(paths::toText(*h.ctx.pickedPath), "a/x");
}

TEST_F(MapModeTest, SpaceHeldLetsTheClickReachTheSlider) {
  peek = true;
  click(170, 48);
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::setFloat);
  EXPECT_EQ(learn.count, 0);
}

TEST_F(MapModeTest, HardBoundControlsGetNoOverlayExceptInPickMode) {
  h.tree.ensureProp(mapP("src/v"), PropType::Float).fval = 0.5f;
  h.tree.bindAs(mapP("a/x"), PathId::fromText("src/v"), BindClass::Hard);
  click();
  EXPECT_TRUE(edits().empty());
  EXPECT_EQ(learn.count, 0);
  h.ctx.pickMode = true;
  click();
  ASSERT_TRUE(h.ctx.pickedPath);
}

// A pad (a trigger) and a control too thin to hold an overlay, clicked in
// map mode or while a mapping waits: what the click fires, if anything.
TEST_F(MapModeTest, TriggersAndThinControlsTakeOnlyTheClicksTheyMay) {
  h.tree.ensureProp(mapP("pads/go"), PropType::Trigger);
  struct Case {
    const char* name;
    float height;  // of the control's item
    bool waiting;
    const char* fired;  // the command the click fires, or null
  };
  const Case cases[] = {
      {"a pad in map mode", 20.f, false, "protocols/commands/learnArm"},
      {"a pad while a mapping waits", 20.f, true, nullptr},
      {"one pixel high", 1.f, false, nullptr},
  };
  for (const Case& c : cases) {
    aim = c.waiting ? MapAim{1, "m4"} : MapAim{};
    std::vector<UiOutbox::Entry> drop;
    h.outbox.takeAll(drop);
    const auto frame = [&](bool down) {
      ImGui::GetIO().MousePos = ImVec2(60, 40);
      ImGui::GetIO().MouseDown[0] = down;
      h.frame([&](UiTree& ui) {
        ImGui::SetCursorScreenPos(ImVec2(20, 40));
        allowOverlay(h.ctx);
        ImGui::InvisibleButton("##pad", ImVec2(80, c.height));
        mapOverlay(h.ctx, ui, mapP("pads/go"));
      });
    };
    frame(false);
    frame(true);
    frame(false);
    const std::vector<UiEdit> e = edits();
    if (!c.fired) {
      EXPECT_TRUE(e.empty()) << c.name;
    } else {
      ASSERT_EQ(e.size(), 1u) << c.name;
      EXPECT_EQ(paths::toText(e[0].path), c.fired) << c.name;
    }
    EXPECT_EQ(aim.mapId, c.waiting ? "m4" : "") << c.name << ": the aim is kept for another control";
  }
}

TEST_F(MapModeTest, MappingSourcesAreNamedAndColouredByTheirProtocol) {
  EXPECT_EQ(bindSourceName(PathId::fromText("protocols/midi/maps/m12/out"), nullptr), "M12");
  EXPECT_EQ(bindSourceName(PathId::fromText("protocols/artnet/maps/x7/out"), nullptr), "D7");
  EXPECT_EQ(bindSourceName(PathId::fromText("protocols/osc/maps/q/out"), nullptr), "Oq");
  EXPECT_EQ(bindColor(PathId::fromText("protocols/osc/maps/o1/out")), 0xFFC878FFu);
  EXPECT_EQ(bindColor(PathId::fromText("protocols/nope/maps/o1/out")), 0xFFFFBE78u);
}

TEST_F(MapModeTest, MappedInProtocolLooksAtTheTwinToo) {
  h.tree.ensureProp(mapP("protocols/osc/maps/o3/out"), PropType::Float).signal = true;
  h.tree.bindAs(mapP("twin/x"), PathId::fromText("protocols/osc/maps/o3/out"), BindClass::Osc);
  const std::vector<ControlAddress> addrs = h.ctx.controlAddresses(mapP("a/x"), false);
  const Property* own = h.tree.findProp(mapP("a/x"));
  EXPECT_TRUE(mappedInProtocol(*registeredProtocol(2), own, addrs, h.tree));
  EXPECT_FALSE(mappedInProtocol(*registeredProtocol(1), own, addrs, h.tree));
  EXPECT_FALSE(mappedInProtocol(*registeredProtocol(2), nullptr, addrs, h.tree));
}

}  // namespace
}  // namespace ovrak::ui
