#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "MapModeFixture.h"
#include "OutboxReaders.h"
#include "ovrak/Binds.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PadRow.h"

namespace ovrak::ui {
namespace {

Path prP(std::string_view t) { return paths::parse(t); }

// A trigger pad "go" at (20, 40) with a MIDI mapping aimed at it, and a colour
// row over c/r, c/g, c/b, c/a; map mode starts off.
class PadRowTest : public MapModeTest {
 protected:
  PadRowTest() {
    mapMode = false;
    h.tree.ensureProp(prP("pads/go"), PropType::Trigger);
    h.tree.ensureProp(prP("protocols/midi/maps/m7/target"), PropType::Text).sval = "pads/go";
    h.tree.ensureProp(prP("rhythmbox/ch/0/out"), PropType::Float).signal = true;
    for (const char* c : {"c/r", "c/g", "c/b", "c/a"}) h.tree.ensureProp(prP(c), PropType::Float).fval = 0.5f;
    h.ctx.frame.addresses = nullptr;
    maps[PathId::fromText("pads/go")] = {MapRef{1, "m7"}};
    h.ctx.frame.mapsByTarget = &maps;
  }
  void padFrame(const std::string& label = "Go", const char* path = "pads/go") {
    h.frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      fired += padMenu(&h.ctx, ui, prP(path), label, "goPad", 120.f, 0.f, false) ? 1 : 0;
    });
  }
  void rowFrame(int count) {
    h.frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      ImGui::PushItemWidth(400.f);
      ColorRowSpec spec;
      spec.id = "col";
      spec.label = "Tint";
      spec.count = count;
      const char* paths[4] = {"c/r", "c/g", "c/b", "c/a"};
      for (int i = 0; i < 4; ++i) {
        spec.channels[std::size_t(i)].path = prP(paths[i]);
        spec.channels[std::size_t(i)].value = h.tree.findProp(prP(paths[i]))->fval;
      }
      spec.channels[1].defaultValue = 1.5f;  // written limited to 0..1
      rowWrote |= colorParamRow(h.ctx, ui, spec, &rowEdited);
      ImGui::PopItemWidth();
    });
  }
  // Press and release at a point, over `frames` frames each, drawing with `draw`.
  template <class Draw>
  void click(float x, float y, Draw draw, int button = 0) {
    for (bool down : {false, true, false}) {
      ImGui::GetIO().MousePos = ImVec2(x, y);
      ImGui::GetIO().MouseDown[button] = down;
      draw();
    }
    draw();
  }
  std::vector<UiOutbox::Entry> takeAll() {
    std::vector<UiOutbox::Entry> out;
    h.outbox.takeAll(out);
    return out;
  }

  std::unordered_map<PathId, std::vector<MapRef>, PathIdHash> maps;
  int fired = 0;
  bool rowWrote = false, rowEdited = false;
};

TEST_F(PadRowTest, APadFiresItsTriggerButInMapModeTheClickArmsALearn) {
  click(60, 48, [&] { padFrame(); });
  EXPECT_EQ(fired, 1);
  std::vector<test::OutboxFire> f = test::outboxFires(takeAll());
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "pads/go");

  mapMode = true;
  click(60, 48, [&] { padFrame(); });
  EXPECT_EQ(fired, 1);
  f = test::outboxFires(takeAll());
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "protocols/commands/learnArm");
  EXPECT_EQ(learn.count, 1);
}

TEST_F(PadRowTest, AMissingTriggerDrawsADisabledPadThatFiresNothing) {
  click(60, 48, [&] { padFrame("Gone", "pads/none"); });
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(test::outboxFires(takeAll()).empty());
}

TEST_F(PadRowTest, ThePadMenuLearnsAndReleasesAndKeepsOpenAcrossALabelChange) {
  click(60, 48, [&] { padFrame(); }, 1);
  h.probes.clear();
  padFrame("Go!");  // a new label, the same pad: its menu stays open
  ASSERT_TRUE(h.probes.count("Learn control"));
  ASSERT_TRUE(h.probes.count("Release m7"));
  const ProbeRect release = h.probes.at("Release m7");
  click(release.cx(), release.cy(), [&] { padFrame("Go!"); });
  EXPECT_EQ(test::outboxSetText(takeAll(), "protocols/midi/maps/m7/target"), std::string());

  click(60, 48, [&] { padFrame("Go!"); }, 1);
  const ProbeRect learnItem = h.probes.at("Learn control");
  click(learnItem.cx(), learnItem.cy(), [&] { padFrame("Go!"); });
  const std::vector<test::OutboxFire> f = test::outboxFires(takeAll());
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "protocols/commands/learnArm");
  ASSERT_EQ(f[0].args.size(), 2u);
  EXPECT_EQ(f[0].args[0].second, "pads/go");
  EXPECT_EQ(f[0].args[1].second, "midi");
  EXPECT_EQ(fired, 0);
}

TEST_F(PadRowTest, ARowShowsThreeOrFourChannels) {
  struct Case {
    int count;
    bool alpha;
  } cases[] = {{2, false}, {3, false}, {4, true}, {7, true}};
  for (const Case& c : cases) {
    h.probes.clear();
    rowFrame(c.count);
    EXPECT_TRUE(h.probes.count("col/B")) << c.count;
    EXPECT_EQ(h.probes.count("col/A") == 1, c.alpha) << c.count;
  }
}

TEST_F(PadRowTest, ADoubleClickResetsAChannelWithADefaultOnly) {
  rowFrame(3);
  const ProbeRect g = h.probes.at("col/G"), r = h.probes.at("col/R");
  const auto doubleClick = [&](const ProbeRect& at) {
    click(at.cx(), at.cy(), [&] { rowFrame(3); });
    click(at.cx(), at.cy(), [&] { rowFrame(3); });
  };
  takeAll();
  rowEdited = false;
  doubleClick(g);
  EXPECT_EQ(test::outboxSetFloat(takeAll(), "c/g"), 1.f);
  EXPECT_TRUE(rowEdited);
  rowEdited = false;
  doubleClick(r);  // no default: the clicks only set the value under the pointer
  const std::vector<UiOutbox::Entry> e = takeAll();
  EXPECT_FALSE(test::outboxSetFloat(e, "c/r") == 1.f);
}

TEST_F(PadRowTest, ADrivenChannelIsNeverWrittenByItsRow) {
  h.tree.bindAs(prP("c/b"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
  rowFrame(3);
  const ProbeRect b = h.probes.at("col/B");
  takeAll();
  ImGui::GetIO().MousePos = ImVec2(b.x + b.w * 0.5f, b.cy());
  rowFrame(3);
  ImGui::GetIO().MouseDown[0] = true;
  rowFrame(3);
  for (int i = 1; i <= 6; ++i) {
    ImGui::GetIO().MousePos = ImVec2(b.x + b.w * 0.5f + 10.f * float(i), b.cy());
    rowFrame(3);
  }
  ImGui::GetIO().MouseDown[0] = false;
  rowFrame(3);
  const std::vector<UiOutbox::Entry> e = takeAll();
  EXPECT_FALSE(test::outboxSetFloat(e, "c/b"));
  EXPECT_FALSE(rowWrote);
}

TEST_F(PadRowTest, ThePickerWritesTheChannelsItMayAndLeavesADrivenOne) {
  h.tree.bindAs(prP("c/b"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
  rowFrame(3);
  const ProbeRect swatch = h.probes.at("col/swatch");
  click(swatch.cx(), swatch.cy(), [&] { rowFrame(3); });
  ASSERT_TRUE(h.probes.count("colorField/field")) << "the picker did not open";
  EXPECT_FALSE(h.probes.count("colorField/alpha"));  // three channels: no alpha bar
  takeAll();
  rowEdited = false;
  // (0.5, 0.5, driven 0) is yellow: the square's top right is full yellow.
  const ProbeRect field = h.probes.at("colorField/field");
  click(field.x + field.w - 1.f, field.y + 1.f, [&] { rowFrame(3); });
  const std::vector<UiOutbox::Entry> e = takeAll();
  EXPECT_NEAR(test::outboxSetFloat(e, "c/r").value_or(-1.f), 1.f, 0.01f);
  EXPECT_NEAR(test::outboxSetFloat(e, "c/g").value_or(-1.f), 1.f, 0.01f);
  EXPECT_FALSE(test::outboxSetFloat(e, "c/b"));
  EXPECT_TRUE(rowEdited);
}

}  // namespace
}  // namespace ovrak::ui
