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

}  // namespace
}  // namespace ovrak::ui
