// The upright and lying drag control and the bind chips, in headless frames
// checked by their outbox records; the chip texts by a table.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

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
      paramDrag(h.ctx, ui, paths::parse("a/x"), "##f", 0.f, 1.f, nullptr, ImVec2(30.f, 200.f), vertical, &changed);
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

TEST(RhythmDriveGrid, AClickBindsAChannelAndASecondReleasesItKeepingTheValue) {
  test::ControlHarness h;
  BindResolver resolver;
  h.ctx.frame.resolver = &resolver;
  h.tree.ensureProp(paths::parse("a/x"), PropType::Float).fval = 0.25f;
  for (int c = 0; c < 3; ++c) {
    Property& out = h.tree.ensureProp(paths::parse("rhythmbox/ch/" + std::to_string(c) + "/out"), PropType::Float);
    out.signal = true;
    out.fval = 0.5f + 0.1f * float(c);
  }
  h.tree.ensureProp(paths::parse("rhythmbox/count"), PropType::Int).fval = 2.f;  // channel 2 is past the count
  const auto frame = [&](float x, float y, bool down) {
    h.mouse(x, y, down);
    h.frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      rhythmDriveGrid(h.ctx, ui, paths::parse("a/x"), true, 200.f);
    });
  };
  frame(0.f, 0.f, false);
  EXPECT_EQ(h.probes.count("rgrid/2"), 0u) << "a channel past the count shows only while it drives";
  ASSERT_GT(h.probes.count("rgrid/1"), 0u);
  const ProbeRect b = h.probes.at("rgrid/1");
  frame(b.cx(), b.cy(), true);
  frame(b.cx(), b.cy(), false);
  std::vector<UiOutbox::Entry> out;
  h.outbox.takeAll(out);
  ASSERT_EQ(out.size(), 1u);
  const UiEdit* bind = std::get_if<UiEdit>(&out[0]);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(bind->kind, UiEditKind::bind);
  EXPECT_EQ(bind->text, "rhythmbox/ch/1/out");
  EXPECT_EQ(bind->bindClass, int(BindClass::Rhythm));
  frame(b.cx(), b.cy(), false);
  frame(b.cx(), b.cy(), true);
  frame(b.cx(), b.cy(), false);
  out.clear();
  h.outbox.takeAll(out);
  std::vector<UiEditKind> kinds;
  for (const UiOutbox::Entry& e : out)
    if (const UiEdit* ed = std::get_if<UiEdit>(&e)) kinds.push_back(ed->kind);
  EXPECT_EQ(kinds, (std::vector<UiEditKind>{UiEditKind::setFloat, UiEditKind::unbind}));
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
