// The modal prompts in headless frames: what Enter, Escape, OK and Cancel
// answer, the validator's line, the second field and the 255-byte cut.
#include <gtest/gtest.h>

#include <cstring>

#include "ControlHarness.h"
#include "ovrak/ui/Modals.h"

namespace ovrak::ui {
namespace {

struct ModalPromptTest : ::testing::Test {
  test::ControlHarness h;
  int result = -1;
  // One frame with a key held for it alone; the answer in `result`.
  void step(const std::function<int()>& draw, ImGuiKey key = ImGuiKey_COUNT) {
    if (key != ImGuiKey_COUNT) h.pressKey(key);
    h.frame([&](UiTree&) { result = draw(); });
    h.releaseKeys();
  }
  void click(const std::function<int()>& draw, const std::string& probe) {
    const ProbeRect r = h.probes.at(probe);
    h.mouse(r.cx(), r.cy(), true);
    step(draw);
    h.mouse(r.cx(), r.cy(), false);
    step(draw);
  }
  void typeText(const std::function<int()>& draw, const char* text) {
    for (const char* c = text; *c; ++c) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(*c));
      step(draw);
    }
  }
};

TEST_F(ModalPromptTest, AnEmptyNameIsNeverAcceptedAndEscapeCancels) {
  TextPrompt p;
  TextPrompt::Options o;
  const auto draw = [&] { return p.draw(o); };
  step(draw);
  EXPECT_EQ(result, ConfirmModal::notOpen);  // never opened
  p.open("Rename", "");
  step(draw);
  step(draw);
  EXPECT_EQ(result, ConfirmModal::stillOpen);
  step(draw, ImGuiKey_Enter);
  EXPECT_EQ(result, ConfirmModal::stillOpen);
  click(draw, "Rename/ok");  // disabled
  EXPECT_EQ(result, ConfirmModal::stillOpen);
  EXPECT_TRUE(p.isOpen);
  step(draw, ImGuiKey_Escape);  // the field has the keyboard
  EXPECT_EQ(result, ConfirmModal::cancelled);
  EXPECT_FALSE(p.isOpen);
  step(draw);
  EXPECT_EQ(result, ConfirmModal::notOpen);
}

TEST_F(ModalPromptTest, TypedTextIsAcceptedByEnterOrOk) {
  TextPrompt p;
  TextPrompt::Options o;
  const auto draw = [&] { return p.draw(o); };
  p.open("Name", "");
  step(draw);
  step(draw);
  typeText(draw, "Stage");
  step(draw, ImGuiKey_Enter);
  EXPECT_EQ(result, ConfirmModal::confirmed);
  EXPECT_STREQ(p.text, "Stage");

  p.open("Name", "Kept");
  step(draw);
  step(draw);
  click(draw, "Name/ok");
  EXPECT_EQ(result, ConfirmModal::confirmed);
  EXPECT_STREQ(p.text, "Kept");
}

TEST_F(ModalPromptTest, ARefusalWithAnEmptyMessageKeepsOkDisabledAndTheLineBlank) {
  TextPrompt p;
  TextPrompt::Options o;
  o.showError = true;
  o.validate = [](const std::string& t) -> const char* {
    if (t == "taken") return "That name is taken.";
    return t.size() < 3 ? "" : nullptr;
  };
  const auto draw = [&] { return p.draw(o); };
  p.open("Set name", "ab");
  step(draw);
  step(draw);
  const float blank = h.probes.at("Set name/error").h;
  EXPECT_GT(blank, 0.f);  // the line is kept while empty
  click(draw, "Set name/ok");
  EXPECT_EQ(result, ConfirmModal::stillOpen);
  step(draw, ImGuiKey_Enter);
  EXPECT_EQ(result, ConfirmModal::stillOpen);
  EXPECT_EQ(promptError("taken", o), std::string("That name is taken."));
  EXPECT_EQ(promptError("abc", o), nullptr);
  TextPrompt::Options plain;
  EXPECT_STREQ(promptError("", plain), "");
  EXPECT_EQ(promptError("x", plain), nullptr);
}

TEST_F(ModalPromptTest, TheSecondFieldAcceptsOnEnterToo) {
  TextPrompt p;
  TextPrompt::Options o;
  o.secondLabel = "Note";
  const auto draw = [&] { return p.draw(o); };
  p.openWithSecond("Cue", "Intro", "soft start");
  step(draw);
  step(draw);
  ASSERT_TRUE(h.probes.count("Cue/second"));
  click(draw, "Cue/second");
  typeText(draw, "!");
  step(draw, ImGuiKey_Enter);
  EXPECT_EQ(result, ConfirmModal::confirmed);
  EXPECT_STREQ(p.text, "Intro");
  EXPECT_STREQ(p.second, "soft start!");
  p.open("Cue", "x");  // a plain open hides and clears the second field
  EXPECT_FALSE(p.hasSecond);
  EXPECT_STREQ(p.second, "");
}

TEST_F(ModalPromptTest, LongTextIsCutTo255Bytes) {
  TextPrompt p;
  p.open("Long", std::string(300, 'a'));
  EXPECT_EQ(std::strlen(p.text), 255u);
  char buf[256];
  setPromptText(buf, std::string(400, 'b'));
  EXPECT_EQ(std::strlen(buf), 255u);
}

TEST_F(ModalPromptTest, InlinePromptAnswersInPlace) {
  char buf[256] = {};
  TextPrompt::Options o;
  o.inputId = "##inline";
  const auto draw = [&] { return inlinePrompt(buf, o); };
  step(draw);
  EXPECT_EQ(result, ConfirmModal::stillOpen);
  click(draw, "##inline/text");
  typeText(draw, "Lane");
  step(draw, ImGuiKey_Enter);
  EXPECT_EQ(result, ConfirmModal::confirmed);
  EXPECT_STREQ(buf, "Lane");
  click(draw, "##inline/cancel");
  EXPECT_EQ(result, ConfirmModal::cancelled);
}

TEST_F(ModalPromptTest, ConfirmModalClosingNowCancelsAndForgetsItsTarget) {
  ConfirmModal m;
  ConfirmModal::Options o;
  const auto draw = [&] { return m.draw("Delete?", nullptr, o); };
  m.request(7);
  step(draw);
  EXPECT_EQ(result, ConfirmModal::stillOpen);
  EXPECT_EQ(m.target, 7);
  o.closeNow = true;
  step(draw);
  EXPECT_EQ(result, ConfirmModal::cancelled);
  EXPECT_EQ(m.target, -1);
  o.closeNow = false;
  m.request(3);
  step(draw);
  step(draw, ImGuiKey_Escape);
  EXPECT_EQ(result, ConfirmModal::cancelled);
  EXPECT_EQ(m.target, -1);
  m.request(4);
  step(draw);
  step(draw);
  click(draw, "Delete?/ok");
  EXPECT_EQ(result, ConfirmModal::confirmed);
  EXPECT_FALSE(m.isOpen);
  EXPECT_EQ(m.target, -1);
}

}  // namespace
}  // namespace ovrak::ui
