// The interface's look: sizes rebuilt from their unscaled values at each
// scale, colours from the grey palette, the four-colour signal cycle, and
// the monospaced font found among the loaded ones (or not, when it failed).
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

struct ThemeContext : ::testing::Test {
  void SetUp() override { ImGui::CreateContext(); }
  void TearDown() override {
    ImGui::DestroyContext();
    applyTheme(1.f);  // ui::scale() outlives the context
  }
};

// Every size the theme sets, with its unscaled value.
struct SizeRow {
  const char* name;
  float ImGuiStyle::*value;
  float unscaled;
};
struct PairRow {
  const char* name;
  ImVec2 ImGuiStyle::*value;
  ImVec2 unscaled;
};
const SizeRow kSizes[] = {
    {"WindowRounding", &ImGuiStyle::WindowRounding, 4.f},   {"ChildRounding", &ImGuiStyle::ChildRounding, 4.f},
    {"PopupRounding", &ImGuiStyle::PopupRounding, 4.f},     {"FrameRounding", &ImGuiStyle::FrameRounding, 4.f},
    {"WindowBorderSize", &ImGuiStyle::WindowBorderSize, 1.f}, {"ChildBorderSize", &ImGuiStyle::ChildBorderSize, 1.f},
    {"PopupBorderSize", &ImGuiStyle::PopupBorderSize, 1.f}, {"FrameBorderSize", &ImGuiStyle::FrameBorderSize, 1.f},
    {"ScrollbarSize", &ImGuiStyle::ScrollbarSize, 12.f},    {"ScrollbarRounding", &ImGuiStyle::ScrollbarRounding, 4.f},
    {"GrabMinSize", &ImGuiStyle::GrabMinSize, 10.f},        {"GrabRounding", &ImGuiStyle::GrabRounding, 4.f},
    {"TabRounding", &ImGuiStyle::TabRounding, 4.f},
};
const PairRow kPairs[] = {
    {"WindowPadding", &ImGuiStyle::WindowPadding, {12, 12}}, {"FramePadding", &ImGuiStyle::FramePadding, {8, 4}},
    {"ItemSpacing", &ImGuiStyle::ItemSpacing, {8, 6}},       {"ItemInnerSpacing", &ImGuiStyle::ItemInnerSpacing, {6, 4}},
    {"CellPadding", &ImGuiStyle::CellPadding, {6, 4}},
};

TEST_F(ThemeContext, ScaleOneGivesTheUnscaledSizesAndNothingOfAnEarlierStyleSurvives) {
  ImGuiStyle& st = ImGui::GetStyle();
  st.Alpha = 0.3f;
  st.ItemSpacing = ImVec2(40, 40);
  st.Colors[ImGuiCol_Text] = ImVec4(1, 0, 0, 1);
  st.Colors[ImGuiCol_Tab] = ImVec4(1, 0, 0, 1);
  applyTheme(1.f);
  EXPECT_EQ(st.Alpha, ImGuiStyle().Alpha);
  for (const SizeRow& r : kSizes) EXPECT_EQ(st.*r.value, r.unscaled) << r.name;
  for (const PairRow& r : kPairs) {
    EXPECT_EQ((st.*r.value).x, r.unscaled.x) << r.name;
    EXPECT_EQ((st.*r.value).y, r.unscaled.y) << r.name;
  }
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(st.Colors[ImGuiCol_Text]), palette::text);
  EXPECT_NE(ImGui::ColorConvertFloat4ToU32(st.Colors[ImGuiCol_Tab]), packColor(255, 0, 0));
}

// Scales applied one after another end where the last one alone ends.
TEST_F(ThemeContext, RepeatedScaleChangesDoNotAccumulate) {
  struct Case {
    std::vector<float> before;
    float last;
  };
  const Case cases[] = {{{1.5f}, 2.f}, {{3.f, 1.25f}, 2.f}, {{2.f, 2.f}, 2.f}, {{0.5f}, 1.75f}, {{2.5f}, 1.f}};
  for (const Case& c : cases) {
    applyTheme(c.last);
    const ImGuiStyle once = ImGui::GetStyle();
    ImGui::GetStyle() = ImGuiStyle();
    for (float s : c.before) applyTheme(s);
    applyTheme(c.last);
    const ImGuiStyle& st = ImGui::GetStyle();
    for (const SizeRow& r : kSizes) EXPECT_EQ(st.*r.value, once.*r.value) << r.name << " ending at " << c.last;
    for (const PairRow& r : kPairs) {
      EXPECT_EQ((st.*r.value).x, (once.*r.value).x) << r.name << " ending at " << c.last;
      EXPECT_EQ((st.*r.value).y, (once.*r.value).y) << r.name << " ending at " << c.last;
    }
    EXPECT_EQ(scale(), c.last);
  }
  applyTheme(2.f);
  EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 24.f);
  EXPECT_EQ(ImGui::GetStyle().FramePadding.y, 8.f);
}

ImVec4 rgba(int r, int g, int b, float a = 1.f) { return ImVec4(r / 255.f, g / 255.f, b / 255.f, a); }
// Black (5, 5, 5) moved toward light (228, 228, 231) by t.
ImVec4 mix(float t) {
  const ImVec4 b = rgba(5, 5, 5), l = rgba(228, 228, 231);
  return ImVec4(b.x + (l.x - b.x) * t, b.y + (l.y - b.y) * t, b.z + (l.z - b.z) * t, 1.f);
}

TEST_F(ThemeContext, SlotsTakeThePaletteMixesAndExactAlphas) {
  const ImVec4 title = mix(0.13f), accent = rgba(96, 200, 255);
  const ImVec4 titleActive(title.x + (accent.x - title.x) * 0.08f, title.y + (accent.y - title.y) * 0.08f,
                           title.z + (accent.z - title.z) * 0.08f, 1.f);
  struct Row {
    const char* name;
    ImGuiCol slot;
    ImVec4 want;
  };
  const Row rows[] = {
      {"Text", ImGuiCol_Text, rgba(244, 244, 245)},
      {"TextDisabled", ImGuiCol_TextDisabled, rgba(113, 113, 122)},
      {"WindowBg", ImGuiCol_WindowBg, rgba(5, 5, 5)},
      {"ChildBg", ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0)},
      {"PopupBg", ImGuiCol_PopupBg, rgba(13, 13, 15)},
      {"Border", ImGuiCol_Border, mix(0.20f)},
      {"TitleBg", ImGuiCol_TitleBg, mix(0.08f)},
      {"TitleBgActive", ImGuiCol_TitleBgActive, titleActive},
      {"FrameBgActive", ImGuiCol_FrameBgActive, rgba(38, 38, 42)},
      {"ScrollbarGrabActive", ImGuiCol_ScrollbarGrabActive, rgba(82, 82, 91)},
      {"SliderGrab", ImGuiCol_SliderGrab, rgba(161, 161, 170)},
      {"SeparatorActive", ImGuiCol_SeparatorActive, rgba(228, 228, 231)},
      {"Tab (unselected)", ImGuiCol_Tab, mix(0.14f)},
      {"TabHovered", ImGuiCol_TabHovered, mix(0.20f)},
      {"TabActive (selected)", ImGuiCol_TabActive, mix(0.26f)},
      {"TabUnfocused (dimmed)", ImGuiCol_TabUnfocused, mix(0.10f)},
      {"TabUnfocusedActive (dimmed selected)", ImGuiCol_TabUnfocusedActive, mix(0.19f)},
      {"TableRowBgAlt", ImGuiCol_TableRowBgAlt, rgba(244, 244, 245, 0.03f)},
      {"TextSelectedBg", ImGuiCol_TextSelectedBg, rgba(228, 228, 231, 0.25f)},
      {"NavHighlight", ImGuiCol_NavHighlight, rgba(228, 228, 231)},
      {"NavWindowingHighlight", ImGuiCol_NavWindowingHighlight, rgba(244, 244, 245, 0.7f)},
      {"ModalWindowDimBg", ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 0.6f)},
  };
  for (float s : {1.f, 2.5f}) {
    applyTheme(s);
    for (const Row& r : rows) {
      const ImVec4 got = ImGui::GetStyle().Colors[r.slot];
      EXPECT_NEAR(got.x, r.want.x, 1e-6f) << r.name;
      EXPECT_NEAR(got.y, r.want.y, 1e-6f) << r.name;
      EXPECT_NEAR(got.z, r.want.z, 1e-6f) << r.name;
      EXPECT_EQ(got.w, r.want.w) << r.name;
    }
  }
}

TEST(SignalColor, CyclesFourColoursAndGreysOutNegativeIndexes) {
  const std::uint32_t accent = packColor(96, 200, 255), green = packColor(140, 230, 130),
                      orange = packColor(255, 190, 90), pink = packColor(225, 135, 235);
  const struct {
    int index;
    std::uint32_t want;
  } rows[] = {{-1, palette::midGrey}, {INT_MIN, palette::midGrey}, {0, accent}, {1, green},     {2, orange},
              {3, pink},              {4, accent},                 {5, green},  {INT_MAX, pink}};
  for (const auto& r : rows) EXPECT_EQ(signalColor(r.index), r.want) << r.index;
}

// The DejaVu files copied into a folder of the test's own, some left out.
struct FontFolder {
  test::TempFolder folder;
  explicit FontFolder(std::initializer_list<const char*> files) {
    for (const char* f : files)
      std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f, folder.path() / f);
  }
  std::string path() const { return folder.path().string() + "/"; }
};

TEST(MonoFont, NullWithoutAContextAndBeforeTheFontsAreLoaded) {
  ImGuiContext* earlier = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(nullptr);
  EXPECT_EQ(monoFont(), nullptr);
  ImGuiContext* own = ImGui::CreateContext();
  EXPECT_EQ(monoFont(), nullptr);
  ImFontConfig other;
  std::snprintf(other.Name, sizeof other.Name, "DejaVu Sans");
  ImGui::GetIO().Fonts->AddFontDefault(&other);
  EXPECT_EQ(monoFont(), nullptr) << "another font's name is not enough";
  ImGui::DestroyContext(own);
  ImGui::SetCurrentContext(earlier);
}

TEST(MonoFont, LoadedBesideTheInterfaceFontAndRebuiltAtANewScale) {
  FontFolder fonts({"DejaVuSans.ttf", "DejaVuSansMono.ttf"});
  ImguiRuntime runtime(fonts.path());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(runtime.create());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ImFont* mono = monoFont();
  ASSERT_NE(mono, nullptr);
  EXPECT_NE(mono, ImGui::GetIO().Fonts->Fonts[0]) << "the interface font stays the default";
  EXPECT_EQ(mono->FontSize, 13.f);
  // Monospaced: a line of "i" as wide as a line of "W".
  EXPECT_EQ(mono->CalcTextSizeA(13.f, FLT_MAX, 0.f, "iiii").x, mono->CalcTextSizeA(13.f, FLT_MAX, 0.f, "WWWW").x);
  runtime.setScale(2.f);
  ASSERT_NE(monoFont(), nullptr);
  EXPECT_EQ(monoFont()->FontSize, 26.f) << "rebuilt at the new size, not scaled";
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 26.f);
  EXPECT_EQ(scale(), 2.f);
  runtime.destroy();
  EXPECT_EQ(monoFont(), nullptr);
  applyTheme(1.f);
}

TEST(MonoFont, MissingFilesPrintTheirLineAndFallBack) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> files;
    bool interfaceLine;
    bool monoLine;
  };
  const Case cases[] = {
      {"no monospaced file", {"DejaVuSans.ttf"}, false, true},
      {"no interface file", {"DejaVuSansMono.ttf"}, true, false},
      {"neither", {}, true, true},
  };
  for (const Case& c : cases) {
    FontFolder fonts(c.files);
    ImguiRuntime runtime(fonts.path());
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(runtime.create()) << c.name;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[ui] interface font missing: " + fonts.path() + "DejaVuSans.ttf; using the built-in font\n") !=
                  std::string::npos,
              c.interfaceLine)
        << c.name << ": " << err;
    EXPECT_EQ(err.find("[ui] monospace font missing: " + fonts.path() + "DejaVuSansMono.ttf") != std::string::npos,
              c.monoLine)
        << c.name << ": " << err;
    EXPECT_EQ(monoFont() == nullptr, c.monoLine) << c.name;
    // The interface always has a default font to draw with.
    ASSERT_FALSE(ImGui::GetIO().Fonts->Fonts.empty()) << c.name;
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0], monoFont()) << c.name;
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt()) << c.name;
  }
}

}  // namespace
}  // namespace ovrak::ui
