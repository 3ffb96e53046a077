// Text fitting on the interface font, in a headless frame: a fitting text
// stays, cuts end on whole characters without a blank before the ellipsis,
// and a width below the ellipsis gives the ellipsis alone.
#include <gtest/gtest.h>
#include <imgui.h>

#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/TextFit.h"

namespace ovrak::ui {
namespace {

struct TextFitFrame : ::testing::Test {
  ImguiRuntime runtime;
  void SetUp() override {
    runtime.create();
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::GetIO().DeltaTime = 1.f / 60.f;
    ImGui::GetIO().KeyMap[ImGuiKey_Space] = 32;
    ImGui::NewFrame();
  }
  void TearDown() override { ImGui::EndFrame(); }
  float width(const char* t) { return ImGui::CalcTextSize(t).x; }
};

TEST_F(TextFitFrame, CutsOnWholeCharactersWithoutATrailingBlank) {
  const FittedText same = fitText("Hello world", width("Hello world"));
  EXPECT_EQ(same.text, "Hello world");
  EXPECT_FALSE(same.clipped);

  const FittedText cut = fitText("Hello world", width("Hello w") + 0.1f);
  EXPECT_TRUE(cut.clipped);
  EXPECT_EQ(cut.text, "Hello\xE2\x80\xA6");

  const std::string wide = "\xC3\x97\xE2\x80\x94\xC3\x97\xE2\x80\x94\xC3\x97\xE2\x80\x94";  // × — × — × —
  for (float w = 0.f; w < width(wide.c_str()); w += 3.f) {
    const FittedText f = fitText(wide, w);
    ASSERT_TRUE(f.clipped);
    const std::string prefix = f.text.substr(0, f.text.size() - 3);
    EXPECT_EQ(wide.compare(0, prefix.size(), prefix), 0);
    EXPECT_TRUE(prefix.size() == wide.size() || (static_cast<unsigned char>(wide[prefix.size()]) & 0xC0) != 0x80)
        << "cut inside a character at width " << w;
  }
  EXPECT_EQ(fitText("Hello", 1.f).text, "\xE2\x80\xA6");
  EXPECT_TRUE(fitText("", 0.f).text.empty());
}

// A memo answers what fitTextInto answers for its inputs, and fits anew
// whenever text, width or size changed, even when the text is edited in
// place in the caller's buffer between calls.
TEST_F(TextFitFrame, MemoRefitsWhenTextWidthOrSizeChange) {
  const float full = width("Hello world"), cut = width("Hello w") + 0.1f, size = ImGui::GetFontSize();
  struct Step {
    const char* text;
    float width;
    float size;  // 0: the current font size
    bool refits;
  };
  const Step steps[] = {
      {"Hello world", full, 0.f, true},   {"Hello world", full, 0.f, false}, {"Hello world", cut, 0.f, true},
      {"Hello world", cut, 0.f, false},   {"Hello wurld", cut, 0.f, true},   {"Hello wurld", cut, size, false},
      {"Hello wurld", cut, 2.f * size, true}, {"Hello", cut, 0.f, true},     {"", cut, 0.f, true},
      {"Hello world", full, 0.f, true},
  };
  FitMemo memo;
  std::string buffer;  // one caller buffer, edited in place between calls
  for (const Step& step : steps) {
    buffer.assign(step.text);
    const std::string& got = memo.fit(buffer, step.width, nullptr, step.size);
    std::string want;
    const bool clipped = fitTextInto(step.text, step.width, want, nullptr, step.size);
    EXPECT_EQ(got, want) << step.text << " at " << step.width;
    EXPECT_EQ(memo.clipped, clipped) << step.text << " at " << step.width;
    EXPECT_EQ(memo.refitted, step.refits) << step.text << " at " << step.width << " size " << step.size;
  }
}

}  // namespace
}  // namespace ovrak::ui
