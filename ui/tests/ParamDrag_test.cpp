// The upright and lying drag control and the bind chips, in headless frames
// checked by their outbox records; the chip texts by a table.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <variant>
#include <vector>

#include "ControlHarness.h"
#include "ovrak/ui/ParamControls.h"

namespace ovrak::ui {
namespace {

// One upright fader "##f" over a/x (0..1) at (20, 40), 30 x 200: y = 240 - u * 200.
class ParamDragTest : public ::testing::Test {
 protected:
  ParamDragTest() {
    h.tree.ensureProp(paths::parse("a/x"), PropType::Float).fval = 0.25f;
    h.ctx.frame.resolver = &resolver;
    h.ctx.frame.defaultValue = [](const Path&) { return std::optional<float>(5.f); };
  }
  void step(float x, float y, bool down, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    io.KeyCtrl = ctrl;
    h.frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      const int first = ImGui::GetWindowDrawList()->VtxBuffer.Size;
      paramDrag(h.ctx, ui, paths::parse("a/x"), "##f", 0.f, 1.f, format, ImVec2(30.f, 200.f), vertical, &changed);
      drawnMinX = FLT_MAX, drawnMaxX = -FLT_MAX;
      const ImVector<ImDrawVert>& v = ImGui::GetWindowDrawList()->VtxBuffer;
      for (int i = first; i < v.Size; ++i)
        if (v[i].col == textColour) drawnMinX = std::min(drawnMinX, v[i].pos.x), drawnMaxX = std::max(drawnMaxX, v[i].pos.x);
      if (chips) bindTooltip(h.ctx, bindStateFor(h.ctx, ui, paths::parse("a/x")));
    });
  }
  std::vector<UiEdit> edits() {
    std::vector<UiEdit> out;
    for (const UiOutbox::Entry& e : h.outbox.entries())
      if (const UiEdit* ed = std::get_if<UiEdit>(&e)) out.push_back(*ed);
    return out;
  }
  test::ControlHarness h;
  BindResolver resolver;
  bool changed = false;
  bool vertical = true;
  bool chips = false;
  const char* format = nullptr;
  ImU32 textColour = 0;                     // the colour whose vertices drawnMinX and drawnMaxX span
  float drawnMinX = 0.f, drawnMaxX = 0.f;
};

TEST_F(ParamDragTest, AnUprightFaderWritesWhereThePointerIsAndCtrlWritesNothing) {
  step(35.f, 140.f, false);
  step(35.f, 140.f, true);
  step(35.f, 90.f, true);
  step(35.f, 90.f, false);
  std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::setFloat);
  EXPECT_NEAR(e.back().value, 0.75f, 0.02f);
  EXPECT_TRUE(changed);
  std::vector<UiOutbox::Entry> drained;
  h.outbox.takeAll(drained);
  // Ctrl+Click opens the typed entry instead of moving the fader.
  step(35.f, 200.f, true, true);
  step(35.f, 200.f, false, true);
  EXPECT_TRUE(edits().empty());
  step(35.f, 200.f, false);
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 1) << "the set-value popup";
}

// A driven upright fader becomes a strip as narrow as the fader: the driven
// value's text is cut to it rather than spilling over its neighbours.
TEST_F(ParamDragTest, ADrivenUprightStripKeepsItsValueTextInside) {
  h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
  h.tree.findProp(paths::parse("rhythmbox/ch/0/out"))->fval = 0.6f;
  ASSERT_TRUE(h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm));
  textColour = 0xFFF5F4F4u;  // a driven value's text
  for (const char* f : {"%.1f", "%.6f", "level %.4f of the signal"}) {
    format = f;
    step(300.f, 300.f, false);
    step(300.f, 300.f, false);
    ASSERT_LT(drawnMinX, drawnMaxX) << f << ": the value is drawn";
    EXPECT_GE(drawnMinX, 20.f) << f;
    EXPECT_LE(drawnMaxX, 50.f) << f;
  }
}

TEST_F(ParamDragTest, ALyingDragResetsOnDoubleClickIntoTheRange) {
  vertical = false;
  step(0.f, 0.f, false);
  for (int i = 0; i < 2; ++i) {
    step(25.f, 140.f, true);
    step(25.f, 140.f, false);
  }
  step(25.f, 140.f, false);
  bool reset = false;
  for (const UiEdit& e : edits()) reset = reset || (e.kind == UiEditKind::setFloat && e.value == 1.f);
  EXPECT_TRUE(reset) << "the default 5 is clamped to 1";
}

TEST_F(ParamDragTest, ADrivenFaderShowsItsChipAndNeverWritesItsValue) {
  h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
  h.tree.findProp(paths::parse("rhythmbox/ch/0/out"))->fval = 0.6f;
  h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
  chips = true;
  step(35.f, 140.f, false);
  step(35.f, 140.f, true);
  step(35.f, 60.f, true);
  step(35.f, 60.f, false);
  for (const UiEdit& e : edits()) EXPECT_NE(e.kind, UiEditKind::setFloat) << "a driven fader edits its range only";
  bool chip = false;
  for (const auto& [name, r] : h.probes) chip = chip || name.rfind("chip/", 0) == 0;
  EXPECT_TRUE(chip);
}

// A control a/x at 0.25 and a rack of four channels whose outputs run at
// 0.5 + 0.1 per channel, with the grid 200 pixels wide at (20, 40).
struct GridRig {
  explicit GridRig(float count) {
    h.ctx.frame.resolver = &resolver;
    h.tree.ensureProp(paths::parse("a/x"), PropType::Float).fval = 0.25f;
    for (int c = 0; c < 4; ++c) {
      Property& out = h.tree.ensureProp(paths::parse("rhythmbox/ch/" + std::to_string(c) + "/out"), PropType::Float);
      out.signal = true;
      out.fval = 0.5f + 0.1f * float(c);
    }
    h.tree.ensureProp(paths::parse("rhythmbox/count"), PropType::Int).fval = count;
  }
  void frame(float x, float y, bool down) {
    h.mouse(x, y, down);
    h.frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      rhythmDriveGrid(h.ctx, ui, paths::parse("a/x"), true, 200.f);
    });
  }
  void click(const ProbeRect& b) {
    frame(b.cx(), b.cy(), false);
    frame(b.cx(), b.cy(), true);
    frame(b.cx(), b.cy(), false);
  }
  std::vector<UiEdit> takeEdits() {
    std::vector<UiOutbox::Entry> out;
    h.outbox.takeAll(out);
    std::vector<UiEdit> edits;
    for (const UiOutbox::Entry& e : out)
      if (const UiEdit* ed = std::get_if<UiEdit>(&e)) edits.push_back(*ed);
    return edits;
  }
  std::vector<UiEditKind> takeKinds() {
    std::vector<UiEditKind> kinds;
    for (const UiEdit& e : takeEdits()) kinds.push_back(e.kind);
    return kinds;
  }
  test::ControlHarness h;
  BindResolver resolver;
};

TEST(RhythmDriveGrid, AClickBindsAChannelAndASecondReleasesItKeepingTheValue) {
  GridRig g(2.f);  // channels 2 and 3 are past the count
  g.frame(0.f, 0.f, false);
  EXPECT_EQ(g.h.probes.count("rgrid/2"), 0u) << "a channel past the count shows only while it drives";
  ASSERT_GT(g.h.probes.count("rgrid/1"), 0u);
  const ProbeRect b = g.h.probes.at("rgrid/1");
  g.click(b);
  const std::vector<UiEdit> bind = g.takeEdits();
  ASSERT_EQ(bind.size(), 1u);
  EXPECT_EQ(bind[0].kind, UiEditKind::bind);
  EXPECT_EQ(bind[0].text, "rhythmbox/ch/1/out");
  EXPECT_EQ(bind[0].bindClass, int(BindClass::Rhythm));
  g.click(b);
  EXPECT_EQ(g.takeKinds(), (std::vector<UiEditKind>{UiEditKind::setFloat, UiEditKind::unbind}));
}

// Which channels the grid offers, by the rack's count and the channel that
// drives the control, and what a click on the first button writes.
TEST(RhythmDriveGrid, ButtonsFollowTheCountAndTheDrivingChannel) {
  struct Case {
    const char* name;
    float count;
    int bound;  // the channel driving a/x, -1 none
    bool hard;
    std::vector<int> buttons;
    std::vector<UiEditKind> firstClick;  // what a click on the first button writes
  };
  const Case cases[] = {
      {"count 2 of 4", 2.f, -1, false, {0, 1}, {UiEditKind::bind}},
      {"a channel past the count drives", 2.f, 3, false, {0, 1, 3}, {UiEditKind::bind}},
      {"a count above the nodes", 9.f, -1, false, {0, 1, 2, 3}, {UiEditKind::bind}},
      {"a negative count", -1.f, -1, false, {}, {}},
      {"a negative count, channel 1 drives", -1.f, 1, false, {1}, {UiEditKind::setFloat, UiEditKind::unbind}},
      {"hard-bound", 2.f, -1, true, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    GridRig g(c.count);
    if (c.bound >= 0)
      g.h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/" + std::to_string(c.bound) + "/out"),
                      BindClass::Rhythm);
    if (c.hard) {
      g.h.tree.ensureProp(paths::parse("lock/v"), PropType::Float);
      g.h.tree.bindAs(paths::parse("a/x"), PathId::fromText("lock/v"), BindClass::Hard);
    }
    g.frame(0.f, 0.f, false);
    std::vector<int> shown;
    for (int ch = 0; ch < 4; ++ch)
      if (g.h.probes.count("rgrid/" + std::to_string(ch))) shown.push_back(ch);
    EXPECT_EQ(shown, c.buttons) << c.name;
    if (shown.empty()) continue;
    g.takeEdits();
    g.click(g.h.probes.at("rgrid/" + std::to_string(shown[0])));
    EXPECT_EQ(g.takeKinds(), c.firstClick) << c.name;
  }
}

TEST(BindChips, TooltipsNameTheBindByTheFirstCaseThatApplies) {
  const PathId source = PathId::fromText("rhythmbox/ch/2/out");
  BindEntry e;
  e.bindClass = BindClass::Rhythm;
  e.name = "Ch 3";
  e.source = source;
  struct Case {
    bool missing, pastCount, modulator, hard, active;
    const char* owner;
    const char* text;
  } cases[] = {
      {true, true, false, false, false, "",
       "Broken Rhythm bind \xE2\x80\x94 source 'rhythmbox/ch/2/out' not found; stored value in use"},
      {false, true, true, false, false, "",
       "Ch 3 is past the RhythmBox's channel count \xE2\x80\x94 holding its last value. Grow the rack (+) to bring "
       "it back."},
      {false, false, true, false, false, "", "Modulator \xE2\x80\x94 click to edit it, right-click the control to remove it"},
      {false, false, false, true, true, "",
       "Hard bind (rhythmbox/ch/2/out) \xE2\x80\x94 locked; nothing else can drive this"},
      {false, false, false, false, true, "Kick",
       "Driving Rhythm bind (Kick \xE2\x80\x94 rhythmbox/ch/2/out) \xE2\x80\x94 right-click the control to release"},
      {false, false, false, false, false, "",
       "Idle Rhythm bind (rhythmbox/ch/2/out) \xE2\x80\x94 right-click the control to release"},
  };
  for (const Case& c : cases) {
    BindEntry x = e;
    x.missing = c.missing;
    x.pastCount = c.pastCount;
    x.active = c.active;
    x.ownerName = c.owner;
    if (c.hard) x.bindClass = BindClass::Hard;
    EXPECT_EQ(bindChipTooltip(x, c.modulator), c.text);
  }
}

}  // namespace
}  // namespace ovrak::ui
