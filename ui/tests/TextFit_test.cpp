// Text fitting on the interface font, in a headless frame: a fitting text
// stays, cuts end on whole characters without a blank before the ellipsis,
// and a width below the ellipsis gives the ellipsis alone.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ShownTooltip.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/TextFit.h"

namespace ovrak::ui {
namespace {

// The interface's fonts and an 800 × 600 display, frames of 1/60 s.
struct FitContext : ::testing::Test {
  ImguiRuntime runtime;
  void SetUp() override {
    runtime.create();
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::GetIO().DeltaTime = 1.f / 60.f;
    ImGui::GetIO().KeyMap[ImGuiKey_Space] = 32;
  }
};

struct TextFitFrame : FitContext {
  void SetUp() override {
    FitContext::SetUp();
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

namespace ovrak::ui {
namespace {

const std::string kEll = "\xE2\x80\xA6";

float measure(std::string_view t) {
  return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.f, t.data(), t.data() + t.size()).x;
}

// Widths written from the texts they are meant to hold: the prefix's width
// plus the ellipsis, give or take a hair.
TEST_F(TextFitFrame, FitsTheLongestWholePrefixBeforeTheEllipsis) {
  const float ell = measure(kEll);
  const std::string times = "\xC3\x97", dash = "\xE2\x80\x94", han = "\xE4\xB8\xAD", emoji = "\xF0\x9F\x8E\x9B";
  struct Row {
    const char* name;
    std::string_view text;
    float width;
    std::string want;
    bool clipped;
  };
  const Row rows[] = {
      {"exact fit stays", "Hello world", measure("Hello world"), "Hello world", false},
      {"a hair short is cut", "Hello world", measure("Hello world") - 0.01f, "", true},
      {"cut just after the blank", "Hello world", measure("Hello ") + ell, "Hello" + kEll, true},
      {"blanks and tabs before the cut go", "ab \t world", measure("ab \t ") + ell, "ab" + kEll, true},
      {"prefix and ellipsis exactly fit", "abcdef", measure("abc") + ell, "abc" + kEll, true},
      {"one hair less loses a character", "abcdef", measure("abc") + ell - 0.01f, "ab" + kEll, true},
      {"narrower than the ellipsis", "Hello", ell - 1.f, kEll, true},
      {"zero width", "Hello", 0.f, kEll, true},
      {"negative width", "Hello", -20.f, kEll, true},
      {"a blank alone before the cut", " Hello", measure(" ") + ell, kEll, true},
      {"empty text at zero width", "", 0.f, "", false},
      {"empty text at a negative width", "", -1.f, "", false},
      {"two-byte characters", times + times + times + times, measure(times + times) + ell, times + times + kEll, true},
      {"a hair less: one two-byte character fewer", times + times + times + times, measure(times + times) + ell - 0.01f,
       times + kEll, true},
      {"three-byte characters", dash + han + dash + han, measure(dash + han) + ell, dash + han + kEll, true},
      {"four-byte character after ASCII", "ab" + emoji + "cd", measure("ab" + emoji) + ell, "ab" + emoji + kEll, true},
      {"a view ends where its length says", std::string_view("Hello world", 5), measure("Hello"), "Hello", false},
      {"stray continuation bytes do not hold the cut back", "\x80\x80zzzzzz", measure("\x80\x80z") + ell,
       "\x80\x80z" + kEll, true},
  };
  for (const Row& r : rows) {
    const FittedText f = fitText(r.text, r.width);
    EXPECT_EQ(f.clipped, r.clipped) << r.name;
    if (!r.want.empty() || r.text.empty()) EXPECT_EQ(f.text, r.want) << r.name;
    if (r.clipped) EXPECT_LE(measure(f.text), std::max(r.width, ell) + 0.001f) << r.name;
  }
}

// At every width, a cut ends on a character boundary, its prefix and the
// ellipsis fit, and one character more would not have.
TEST_F(TextFitFrame, CutsAreMaximalAndNeverInsideACharacter) {
  const float ell = measure(kEll);
  const std::string mixed = "A\xC3\x97 \xE2\x80\x94\xE4\xB8\xAD\xF0\x9F\x8E\x9Bz\xD0\x96\xE2\x86\x92";
  const auto starts = [&](std::size_t i) {
    return i == mixed.size() || (static_cast<unsigned char>(mixed[i]) & 0xC0) != 0x80;
  };
  for (float w = -2.f; w < measure(mixed); w += 0.5f) {
    const FittedText f = fitText(mixed, w);
    ASSERT_TRUE(f.clipped) << w;
    ASSERT_GE(f.text.size(), kEll.size());
    ASSERT_EQ(f.text.substr(f.text.size() - kEll.size()), kEll);
    const std::string prefix = f.text.substr(0, f.text.size() - kEll.size());
    ASSERT_EQ(mixed.compare(0, prefix.size(), prefix), 0) << w;
    EXPECT_TRUE(starts(prefix.size())) << "cut inside a character at width " << w;
    if (!prefix.empty()) EXPECT_LE(measure(prefix) + ell, w) << w;
    // The next whole character, blanks kept, would not have fit.
    std::size_t kept = prefix.size();
    while (kept < mixed.size() && mixed[kept] == ' ') ++kept;
    std::size_t next = kept + 1;
    while (next < mixed.size() && !starts(next)) ++next;
    if (next < mixed.size()) EXPECT_GT(measure(mixed.substr(0, next)) + ell, w) << "cut short at width " << w;
  }
}

TEST_F(TextFitFrame, MeasuresWithTheNamedFontAndSize) {
  const float size = ImGui::GetFontSize();
  const std::string text = "Generator name";
  const float at13 = measure(text);
  EXPECT_FALSE(fitText(text, at13, nullptr, size).clipped);
  EXPECT_TRUE(fitText(text, at13, nullptr, 2.f * size).clipped) << "twice the size no longer fits";
  EXPECT_FALSE(fitText(text, at13, nullptr, -3.f).clipped) << "a size of 0 or below is the current one";
  EXPECT_EQ(fitToWidth(text, at13 - 1.f), fitText(text, at13 - 1.f).text);
}

// Frames of one window at the origin, 400 × 300, with the mouse where a row puts it.
struct FitWindow : FitContext {
  void SetUp() override {
    FitContext::SetUp();
    frame(ImVec2(-100, -100), [] {});  // the current font and size are set from here on
  }
  template <class Body>
  void frame(ImVec2 mouse, Body&& body) {
    ImGui::GetIO().MousePos = mouse;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("fit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    ImGui::EndFrame();
  }
  // A drag under way, as far as the payload query can tell.
  static void payload(bool on) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.DragDropActive = on;
    g.DragDropPayload.DataFrameCount = on ? g.FrameCount : -1;
  }
};

TEST_F(FitWindow, DrawnTextShowsItsWholeTextOnlyWhenCutAndHoveredOverIt) {
  const std::string longName = "A generator with a very long name indeed";
  struct Row {
    const char* name;
    std::string text;
    float right;
    ImVec2 mouse;
    bool tooltip;
    bool earlierTooltip;
    bool payload;
    bool wantClipped;
    const char* wantTip;  // null: no tooltip
    float left = 20.f;
  };
  const Row rows[] = {
      {"cut and hovered", longName, 120, {60, 57}, true, false, false, true, "whole"},
      {"fits: no tooltip", "Short", 120, {30, 57}, true, false, false, false, nullptr},
      {"cut, mouse right of the limit", longName, 120, {130, 57}, true, false, false, true, nullptr},
      {"cut, mouse below the text", longName, 120, {60, 80}, true, false, false, true, nullptr},
      {"cut, tooltip not asked", longName, 120, {60, 57}, false, false, false, true, nullptr},
      {"cut, another tooltip came first", longName, 120, {60, 57}, true, true, false, true, "other"},
      {"cut, a drag is under way", longName, 120, {60, 57}, true, false, true, true, nullptr},
      {"cut, the mouse off the window", longName, 500, {450, 57}, true, false, false, true, nullptr, 300},
      {"empty text", "", 120, {30, 57}, true, false, false, false, nullptr},
  };
  for (const Row& r : rows) {
    bool clipped = false;
    for (int i = 0; i < 2; ++i)  // the first frame makes the window hoverable
      frame(r.mouse, [&] {
        if (r.earlierTooltip) ImGui::SetTooltip("other");
        payload(r.payload);
        FittedTextStyle style;
        style.tooltip = r.tooltip;
        clipped = drawFittedText(ImGui::GetWindowDrawList(), ImVec2(r.left, 50), r.right, 0xFFFFFFFFu, r.text, style);
        payload(false);
      });
    EXPECT_EQ(clipped, r.wantClipped) << r.name;
    const float want = !r.wantTip ? -1.f : std::string(r.wantTip) == "whole" ? ImGui::CalcTextSize(r.text.c_str()).x
                                                                              : ImGui::CalcTextSize(r.wantTip).x;
    EXPECT_EQ(test::shownTooltipWidth(), want) << r.name;
  }
}

// Where the glyphs land: the leftmost vertex the call added to the list.
TEST_F(FitWindow, DrawnTextIsCentredOnlyWhenWhole) {
  struct Row {
    const char* name;
    const char* text;
    bool centre;
    bool fits;
  };
  const Row rows[] = {
      {"whole, centred", "Short", true, true},
      {"whole, from the left", "Short", false, true},
      {"cut, centred asks nothing", "A much longer label than the room", true, false},
  };
  const float left = 40.f, right = 240.f;
  for (const Row& r : rows) {
    float drawnX = 0.f, plainX = 0.f;
    frame(ImVec2(-100, -100), [&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const auto leftmost = [&](bool centre) {
        const int first = list->VtxBuffer.Size;
        FittedTextStyle style;
        style.centre = centre;
        drawFittedText(list, ImVec2(left, 50), right, 0xFFFFFFFFu, r.text, style);
        float x = FLT_MAX;
        for (int v = first; v < list->VtxBuffer.Size; ++v) x = std::min(x, list->VtxBuffer[v].pos.x);
        return x;
      };
      drawnX = leftmost(r.centre);
      plainX = leftmost(false);
    });
    const float shift = r.centre && r.fits ? (right - left - measure(r.text)) * 0.5f : 0.f;
    EXPECT_NEAR(drawnX - plainX, shift, 1.f) << r.name;  // glyphs snap to whole pixels
  }
}

// A combo in a window at the origin: its preview area is the item width less
// the arrow button, and the preview starts after the frame padding.
TEST_F(FitWindow, ComboShowsItsWholePreviewOnlyWhenItDoesNotFit) {
  const char* preview = "Deck 1 - Main output";
  const float padding = ImGui::GetStyle().FramePadding.x, arrow = ImGui::GetFrameHeight();
  // Item widths are whole pixels.
  const float fit = std::ceil(padding + measure(preview));
  struct Row {
    const char* name;
    const char* preview;
    float width;
    int flags;
    bool hovered;
    bool tip;
  };
  const Row rows[] = {
      {"wide enough", preview, 300.f, 0, true, false},
      {"just its padding, preview and arrow", preview, fit + arrow, 0, true, false},
      {"two pixels short", preview, fit + arrow - 2.f, 0, true, true},
      {"narrow", preview, 80.f, 0, true, true},
      {"narrow, not hovered", preview, 80.f, 0, false, false},
      {"no arrow gives the room back", preview, fit, ImGuiComboFlags_NoArrowButton, true, false},
      {"no arrow, two pixels short", preview, fit - 2.f, ImGuiComboFlags_NoArrowButton, true, true},
      {"no preview asked", preview, 80.f, ImGuiComboFlags_NoPreview, true, false},
      {"empty preview", "", 20.f, 0, true, false},
      {"null preview", nullptr, 20.f, 0, true, false},
  };
  for (const Row& r : rows) {
    ImVec2 centre(-100, -100);
    bool opened = true;
    for (int i = 0; i < 2; ++i)
      frame(i == 1 && r.hovered ? centre : ImVec2(-100, -100), [&] {
        ImGui::SetNextItemWidth(r.width);
        opened = fittedCombo("##pick", r.preview, r.flags);
        if (opened) ImGui::EndCombo();
        centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
      });
    EXPECT_FALSE(opened) << r.name;
    EXPECT_EQ(test::shownTooltipWidth(), r.tip ? ImGui::CalcTextSize(preview).x : -1.f) << r.name;
  }
}

TEST_F(FitWindow, LabelOverflowMeasuresTheVisiblePartAgainstTheRightEdge) {
  const float x = 20.f, name = measure("Name");
  static constexpr const char* kWide =
      "A label far wider than the four hundred pixels of this window, and wider still than that";
  ASSERT_GT(measure(kWide), 400.f);
  struct Row {
    const char* name;
    const char* text;
    float right;  // negative: from the last item and the clip rectangle
    float itemWidth;
    bool want;
  };
  const Row rows[] = {
      {"fits with room", "Name", x + name + 10.f, 100.f, false},
      {"ends half a pixel past", "Name", x + name - 0.5f, 100.f, false},
      {"ends more than half a pixel past", "Name", x + name - 0.6f, 100.f, true},
      {"hidden part not measured", "Name##a very long hidden identifier", x + name, 100.f, false},
      {"hidden part alone", "##only hidden", 0.f, 100.f, false},
      {"empty", "", 0.f, 100.f, false},
      {"from the last item: fits", "Name", -1.f, name + 5.f, false},
      {"from the last item: runs past", "Name", -1.f, name - 5.f, true},
      {"the clip edge is nearer than a wide item", kWide, -1.f, 2000.f, true},
  };
  for (const Row& r : rows) {
    bool got = true;
    frame(ImVec2(-100, -100), [&] {
      ImGui::SetCursorScreenPos(ImVec2(x, 40));
      ImGui::Button("##item", ImVec2(r.itemWidth, 20));
      got = labelOverflows(r.text, x, r.right);
    });
    EXPECT_EQ(got, r.want) << r.name;
  }
  // The hidden identifier makes the text cross 400 px; its label does not.
  ASSERT_GT(measure("Name##a very long hidden identifier"), x + name);
}

TEST_F(FitWindow, ClippedTooltipShowsTheVisibleLabelWhenItOverflowsAndIsHovered) {
  struct Row {
    const char* name;
    const char* text;
    float buttonWidth;
    bool hovered;
    bool show;
    bool want;
    bool tip;
  };
  const Row rows[] = {
      {"overflows and hovered", "A long row name##row7", 40.f, true, true, true, true},
      {"overflows, tooltip not asked", "A long row name##row7", 40.f, true, false, true, false},
      {"overflows, not hovered", "A long row name##row7", 40.f, false, true, true, false},
      {"fits", "Row##row7", 200.f, true, true, false, false},
  };
  for (const Row& r : rows) {
    bool got = false;
    for (int i = 0; i < 2; ++i)
      frame(i == 1 && r.hovered ? ImVec2(30, 50) : ImVec2(-100, -100), [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 40));
        ImGui::Button("##row", ImVec2(r.buttonWidth, 20));
        got = clippedTooltip(r.text, 20.f, -1.f, r.show);
      });
    EXPECT_EQ(got, r.want) << r.name;
    EXPECT_EQ(test::shownTooltipWidth(), r.tip ? ImGui::CalcTextSize("A long row name").x : -1.f) << r.name;
  }
}

// The label's own colour is pushed around the item only: the tooltip and the
// items after it keep the theme's text colour.
TEST_F(FitWindow, LabelColourStaysOnTheLabel) {
  const ImVec4 red(1, 0, 0, 1);
  const ImU32 redPacked = ImGui::ColorConvertFloat4ToU32(red);
  const ImU32 themeText = ImGui::GetColorU32(ImGuiCol_Text);
  struct Row {
    const char* name;
    const char* text;
    const ImVec4* colour;
    bool wantClipped;
  };
  const Row rows[] = {
      {"coloured, cut", "A label far too long for eighty pixels", &red, true},
      {"coloured, whole", "Fits", &red, false},
      {"theme colour, cut", "A label far too long for eighty pixels", nullptr, true},
  };
  for (const Row& r : rows) {
    bool clipped = false;
    std::vector<ImU32> labelColours;
    int stackBefore = -1, stackAfter = -2;
    for (int i = 0; i < 2; ++i)
      frame(ImVec2(30, 20), [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 14));
        ImDrawList* list = ImGui::GetWindowDrawList();
        stackBefore = ImGui::GetCurrentContext()->ColorStack.Size;
        const int first = list->VtxBuffer.Size;
        clipped = fittedLabel(r.text, 80.f, r.colour);
        stackAfter = ImGui::GetCurrentContext()->ColorStack.Size;
        labelColours.clear();
        for (int v = first; v < list->VtxBuffer.Size; ++v) labelColours.push_back(list->VtxBuffer[v].col);
      });
    EXPECT_EQ(clipped, r.wantClipped) << r.name;
    EXPECT_EQ(stackAfter, stackBefore) << r.name;
    ASSERT_FALSE(labelColours.empty()) << r.name;
    for (ImU32 c : labelColours) EXPECT_EQ(c, r.colour ? redPacked : themeText) << r.name;
    EXPECT_EQ(test::shownTooltipWidth(), r.wantClipped ? ImGui::CalcTextSize(r.text).x : -1.f) << r.name;
    if (ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00"); tip && tip->Active)
      for (const ImDrawVert& v : tip->DrawList->VtxBuffer) EXPECT_NE(v.col, redPacked) << r.name;
  }
}

}  // namespace
}  // namespace ovrak::ui
