#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <variant>
#include <vector>

#include "ControlHarness.h"
#include "ovrak/Keys.h"
#include "ovrak/ui/ParamControls.h"

namespace ovrak::ui {
namespace {

// One slider "##s" over a/x (0..1) at (20, 40), 200 pixels wide: x = 20 + u * 200.
class ParamSliderTest : public ::testing::Test {
 protected:
  ParamSliderTest() {
    h.tree.ensureProp(paths::parse("a/x"), PropType::Float).fval = 0.25f;
    h.ctx.frame.resolver = &resolver;
    h.ctx.frame.defaultValue = [](const Path&) { return std::optional<float>(5.f); };
  }
  void drive() {
    h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
    h.tree.findProp(paths::parse("rhythmbox/ch/0/out"))->fval = 0.6f;
    h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
  }
  void step(float x, float y, bool down, bool ctrl = false, int button = 0) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = button == 0 && down;
    io.MouseDown[1] = button == 1 && down;
    io.KeyCtrl = ctrl;
    h.frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      paramSlider(h.ctx, ui, paths::parse("a/x"), "##s", 0.f, 1.f, "%.3f", 0, 200.f, &changed);
    });
    h.releaseKeys();
    for (unsigned c : typed) io.AddInputCharacter(c);
    typed.clear();
  }
  void click(float x, float y, int button = 0) {
    step(x, y, true, false, button);
    step(x, y, false, false, button);
  }
  void clickProbe(const char* name) {
    ASSERT_TRUE(h.probes.count(name)) << name;
    const ProbeRect r = h.probes.at(name);
    click(r.cx(), r.cy());
  }
  std::vector<UiEdit> edits() {
    std::vector<UiEdit> out;
    for (const UiOutbox::Entry& e : h.outbox.entries())
      if (const UiEdit* ed = std::get_if<UiEdit>(&e)) out.push_back(*ed);
    return out;
  }
  int count(UiEditKind kind) {
    int n = 0;
    for (const UiEdit& e : edits()) n += e.kind == kind;
    return n;
  }
  void clearOutbox() {
    std::vector<UiOutbox::Entry> drop;
    h.outbox.takeAll(drop);
  }

  test::ControlHarness h;
  BindResolver resolver;
  bool changed = false;
  std::u32string typed;
};

TEST_F(ParamSliderTest, DraggingWritesTheValueAndCompletesOnRelease) {
  step(70, 48, false);
  step(70, 48, true);
  step(120, 48, true);
  EXPECT_FALSE(changed);
  step(170, 48, false);
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::setFloat);
  EXPECT_EQ(paths::toText(e.back().path), "a/x");
  EXPECT_NEAR(e.back().value, 0.5f, 0.02f);
  EXPECT_TRUE(changed);
}

TEST_F(ParamSliderTest, DoubleClickWritesTheDefaultClampedIntoTheRange) {
  step(70, 48, false);
  click(70, 48);
  step(70, 48, true);
  step(70, 48, false);
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::setFloat);
  EXPECT_FLOAT_EQ(e.back().value, 1.f);
  EXPECT_TRUE(changed);
}

TEST_F(ParamSliderTest, CtrlClickTypesAValue) {
  step(70, 48, false);
  step(70, 48, true, true);
  step(70, 48, false, true);
  clearOutbox();
  typed = U"0.125";
  step(70, 48, false);
  h.pressKey(ImGuiKey_Enter);
  step(70, 48, false);
  step(70, 48, false);
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::setFloat);
  EXPECT_FLOAT_EQ(e.back().value, 0.125f);
}

TEST_F(ParamSliderTest, ADrivenSliderDragsItsRangeNeverItsValue) {
  drive();
  step(21, 48, false);
  step(21, 48, true);    // on the start handle
  step(80, 48, true);
  step(119, 48, true);   // 0.495: snaps to the 0.5 tick
  step(119, 48, false);
  EXPECT_EQ(count(UiEditKind::setFloat), 0);
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::bindRange);
  EXPECT_FLOAT_EQ(e.back().value, 0.5f);
  EXPECT_FLOAT_EQ(e.back().value2, 1.f);
  EXPECT_FALSE(changed);  // strip edits are not value edits

  // The strip keeps the keyboard: Right nudges the start handle by 0.01.
  clearOutbox();
  h.pressKey(ImGuiKey_RightArrow);
  step(119, 48, false);
  ASSERT_EQ(edits().size(), 1u);
  EXPECT_EQ(edits()[0].kind, UiEditKind::bindRange);
  EXPECT_NEAR(edits()[0].value, 0.51f, 1e-5);
  // Escape gives it up.
  h.pressKey(ImGuiKey_Escape);
  step(119, 48, false);
  clearOutbox();
  h.pressKey(ImGuiKey_RightArrow);
  step(119, 48, false);
  EXPECT_TRUE(edits().empty());
}

TEST_F(ParamSliderTest, PressInsideTheRangeMovesItWholeAndStopsAtTheEnd) {
  drive();
  h.tree.setBindRange(paths::parse("a/x"), 0.3f, 0.5f);
  step(100, 48, false);
  step(100, 48, true);  // u = 0.4, between the handles and far from both
  step(200, 48, true, false);
  ImGui::GetIO().KeyAlt = true;  // no snapping
  step(219, 48, true);
  ImGui::GetIO().KeyAlt = false;
  step(219, 48, false);
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(count(UiEditKind::setFloat), 0);
  EXPECT_NEAR(e.back().value, 0.8f, 1e-4);
  EXPECT_NEAR(e.back().value2, 1.0f, 1e-4);
}

// The strip pressed on a handle keeps the keyboard; each key moves that
// handle (or the threshold of an on/off value) as one range edit.
TEST_F(ParamSliderTest, KeysNudgeTheHandleLastPressed) {
  struct Case {
    const char* name;
    PropType type;
    bool endHandle;  // the handle pressed: the end one, else the start one (or the threshold)
    float lo, hi, threshold;  // the bind once the handle has the keyboard
    ImGuiKey key;
    bool shift;
    UiEditKind kind;
    float value, value2;
  };
  const Case cases[] = {
      {"Page Up to the next tick", PropType::Float, false, 0.3f, 0.8f, 0.5f, ImGuiKey_PageUp, false,
       UiEditKind::bindRange, 0.5f, 0.8f},
      {"Page Up past the last tick", PropType::Float, false, 0.999f, 1.f, 0.5f, ImGuiKey_PageUp, false,
       UiEditKind::bindRange, 1.f, 1.f},
      {"Page Down", PropType::Float, false, 0.3f, 0.8f, 0.5f, ImGuiKey_PageDown, false, UiEditKind::bindRange, 0.25f,
       0.8f},
      {"Home", PropType::Float, false, 0.3f, 0.8f, 0.5f, ImGuiKey_Home, false, UiEditKind::bindRange, 0.f, 0.8f},
      {"End on the end handle", PropType::Float, true, 0.2f, 0.6f, 0.5f, ImGuiKey_End, false, UiEditKind::bindRange,
       0.2f, 1.f},
      {"Left on the end handle", PropType::Float, true, 0.2f, 0.6f, 0.5f, ImGuiKey_LeftArrow, false,
       UiEditKind::bindRange, 0.2f, 0.59f},
      {"Shift makes a fine step", PropType::Float, false, 0.3f, 0.8f, 0.5f, ImGuiKey_RightArrow, true,
       UiEditKind::bindRange, 0.301f, 0.8f},
      {"a bool's threshold", PropType::Bool, false, 0.f, 1.f, 0.4f, ImGuiKey_RightArrow, false,
       UiEditKind::bindThreshold, 0.41f, 0.f},
      {"a bool has no ticks", PropType::Bool, false, 0.f, 1.f, 0.4f, ImGuiKey_PageUp, false,
       UiEditKind::bindThreshold, 1.f, 0.f},
  };
  drive();
  const Path x = paths::parse("a/x");
  ImGuiIO& io = ImGui::GetIO();
  for (const Case& c : cases) {
    // The handle is pressed on a range of 0.3..0.6, away from the menu handle.
    h.tree.findProp(x)->type = c.type;
    h.tree.setBindRange(x, 0.3f, 0.6f);
    const float at = 20.f + (c.endHandle ? 0.6f : 0.3f) * 200.f;
    for (int i = 0; i < 25; ++i) step(at, 48, false);  // no double-click with the last press
    io.KeyAlt = true;  // the press itself lands where it is, unsnapped
    click(at, 48);
    io.KeyAlt = false;
    h.tree.setBindRange(x, c.lo, c.hi);
    h.tree.setBindThreshold(x, c.threshold);
    clearOutbox();
    h.pressKey(c.key);
    io.KeyShift = c.shift;
    step(at, 48, false);
    io.KeyShift = false;
    const std::vector<UiEdit> e = edits();
    ASSERT_EQ(e.size(), 1u) << c.name;
    EXPECT_EQ(e[0].kind, c.kind) << c.name;
    EXPECT_NEAR(e[0].value, c.value, 1e-5) << c.name;
    if (c.kind == UiEditKind::bindRange) EXPECT_NEAR(e[0].value2, c.value2, 1e-5) << c.name;
    EXPECT_FALSE(changed) << c.name;
  }
  // A click away from the strip takes the keyboard from it.
  click(600, 300);
  clearOutbox();
  h.pressKey(ImGuiKey_RightArrow);
  step(600, 300, false);
  EXPECT_TRUE(edits().empty());
}

// Ticks of a wide logarithmic range lie closer than 0.04: a dragged handle
// snaps to the one nearest the pointer, and to none with Alt held.
TEST_F(ParamSliderTest, ADraggedHandleSnapsToTheNearestTick) {
  Property& p = *h.tree.findProp(paths::parse("a/x"));
  p.minValue = 1e-9f;
  p.maxValue = 1e9f;
  p.scale = 1;
  drive();
  // 10^0 lies at 0.5, 10^0.5 at 0.5 + 1/36; the pointer at 0.515 is nearer the second.
  for (const bool alt : {false, true}) {
    h.tree.setBindRange(paths::parse("a/x"), 0.f, 1.f);
    for (int i = 0; i < 25; ++i) step(21, 48, false);  // no double-click with the last press
    step(21, 48, true);
    ImGui::GetIO().KeyAlt = alt;
    step(123, 48, true);
    step(123, 48, false);
    ImGui::GetIO().KeyAlt = false;
    const std::vector<UiEdit> e = edits();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().kind, UiEditKind::bindRange);
    EXPECT_NEAR(e.back().value, alt ? 0.515f : 0.5f + 1.f / 36.f, 1e-4) << "Alt " << alt;
    clearOutbox();
  }
}

TEST_F(ParamSliderTest, MenuReleaseAllKeepsTheDrivenValue) {
  drive();
  step(120, 48, false);
  click(120, 48, 1);
  step(120, 48, false);
  clickProbe("Release all (keep current)");
  const std::vector<UiEdit> e = edits();
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[e.size() - 2].kind, UiEditKind::setFloat);
  EXPECT_FLOAT_EQ(e[e.size() - 2].value, 0.6f);
  EXPECT_EQ(e.back().kind, UiEditKind::unbind);
  EXPECT_FALSE(e.back().hasClass);  // every class
  EXPECT_TRUE(changed);
}

TEST_F(ParamSliderTest, MenuSetValueOpensThePopupAndEnterWrites) {
  step(120, 48, false);
  click(120, 48, 1);
  step(120, 48, false);
  clickProbe("Set value…");
  step(300, 300, false);  // the popup opens at its next draw
  clearOutbox();
  for (int i = 0; i < 8; ++i) h.pressKey(ImGuiKey_Backspace), step(300, 300, false);
  typed = U"7";
  step(300, 300, false);
  h.pressKey(ImGuiKey_Enter);
  step(300, 300, false);
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::setFloat);
  EXPECT_FLOAT_EQ(e.back().value, 1.f);  // clamped into 0..1
  EXPECT_TRUE(changed);
}

TEST_F(ParamSliderTest, DriveWithRhythmBindsTheChannel) {
  h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
  h.tree.ensureProp(paths::parse("rhythmbox/ch/1/out"), PropType::Float).signal = true;
  step(120, 48, false);
  click(120, 48, 1);
  step(120, 48, false);
  ASSERT_TRUE(h.probes.count("Drive with Rhythm"));
  const ProbeRect sub = h.probes.at("Drive with Rhythm");
  step(sub.cx(), sub.cy(), false);
  step(sub.cx(), sub.cy(), false);
  step(sub.cx(), sub.cy(), false);
  clickProbe("R02");
  const std::vector<UiEdit> e = edits();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().kind, UiEditKind::bind);
  EXPECT_EQ(e.back().text, "rhythmbox/ch/1/out");
}

TEST_F(ParamSliderTest, BindByPositionMovesTheTwinsBindsBackToTheControl) {
  h.tree.ensureProp(paths::parse("twin/x"), PropType::Float);
  h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
  h.tree.bindAs(paths::parse("twin/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
  h.tree.setBindRange(paths::parse("twin/x"), 0.2f, 0.7f);
  h.ctx.frame.addresses = [](const Path& p, bool) {
    return std::vector<ControlAddress>{{p, "", false}, {paths::parse("twin/x"), "", true}};
  };
  step(120, 48, false);
  click(120, 48, 1);
  step(120, 48, false);
  clickProbe("Bind by position");
  const std::vector<UiEdit> e = edits();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, UiEditKind::unbind);
  EXPECT_EQ(paths::toText(e[0].path), "twin/x");
  EXPECT_EQ(e[1].kind, UiEditKind::bind);
  EXPECT_EQ(paths::toText(e[1].path), "a/x");
  EXPECT_EQ(e[1].text, "rhythmbox/ch/0/out");
  EXPECT_EQ(e[1].bindClass, static_cast<int>(BindClass::Rhythm));
  EXPECT_EQ(e[2].kind, UiEditKind::bindRange);
  EXPECT_FLOAT_EQ(e[2].value, 0.2f);
  EXPECT_FLOAT_EQ(e[2].value2, 0.7f);
  EXPECT_EQ(e[3].kind, UiEditKind::bindThreshold);
  EXPECT_EQ(count(UiEditKind::setFloat), 0);
}

TEST(RangeStripText, SignalAndUnitTexts) {
  Property trig(PropType::Trigger), flag(PropType::Bool), lin(PropType::Float), log(PropType::Float);
  BindState bs;
  bs.value = 0.75f;
  EXPECT_EQ(signalText(trig, bs, nullptr), "PRESSED");
  EXPECT_EQ(signalText(flag, bs, nullptr), "ON");
  EXPECT_EQ(signalText(lin, bs, "%.2f"), "0.75");
  EXPECT_EQ(unitText(lin, 0.3f, "%.2f", false), "30%");
  log.scale = 1;
  log.minValue = 20.f;
  log.maxValue = 20000.f;
  EXPECT_EQ(unitText(log, 1.f, "%.0f", true), "20000");
}

}  // namespace
}  // namespace ovrak::ui
