// The workspace strip sits between the menus and the leftmost status chip;
// when it does not fit there it gets a row of its own under the menu bar.
#include <gtest/gtest.h>
#include <imgui.h>

#include "ShellHarness.h"

namespace ovrak::ui {
namespace {

struct Placement {
  bool inBar = false;
  bool inRow = false;
};

Placement placement(test::ShellHarness& h) {
  h.probes.clear();
  h.frames(2);
  Placement p;
  const bool drawn = h.probes.count("workspace/active") > 0;
  const bool row = h.probes.count("##WorkspaceRow") > 0;
  const float bar = ImGui::GetFrameHeight();
  p.inRow = drawn && row && h.rect("workspace/active").y >= bar;
  p.inBar = drawn && !row && h.rect("workspace/active").y < bar;
  return p;
}

TEST(WorkspaceStrip, FitsBetweenMenusAndChipsOrTakesItsOwnRow) {
  struct Row {
    float width;
    const char* name;
    bool inBar;
  };
  const Row rows[] = {
      {1920.f, "Play", true},
      {1920.f, "An evening of long names for a workspace 0123456789 abcdefghij", true},
      {1000.f, "An evening of long names for a workspace 0123456789 abcdefghij", false},
      {1000.f, "Play", true},
      {560.f, "Play", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(int(r.width)) + " " + r.name);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string(), r.name);
    h.displayWidth = r.width;
    const Placement p = placement(h);
    EXPECT_EQ(p.inBar, r.inBar);
    EXPECT_EQ(p.inRow, !r.inBar);
    if (p.inBar) EXPECT_LT(h.rect("workspace/active").x + h.rect("workspace/active").w, h.rect("throttleChip").x);
    if (p.inRow) EXPECT_NEAR(h.rect("##WorkspaceRow").y, ImGui::GetFrameHeight(), 0.5f);
  }
}

// A name that only just fits falls to the row once the remote-control chip
// takes its place left of the throttle.
TEST(WorkspaceStrip, TheLeftmostChipIsTheLimit) {
  constexpr float kWidth = 1200.f;  // every chip fits, with or without the remote chip
  std::string name;
  {
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    h.displayWidth = kWidth;
    ASSERT_TRUE(placement(h).inBar);
    const float free = h.rect("throttleChip").x - ImGui::GetStyle().ItemSpacing.x - h.rect("workspace/active").x;
    const float pad = 2.f * ImGui::GetStyle().FramePadding.x;
    // Up to 64 characters: the widest that still leaves 4 px.
    while (name.size() < 64 && ImGui::CalcTextSize((name + "m").c_str()).x + pad <= free - 4.f) name += 'm';
    while (name.size() < 64 && ImGui::CalcTextSize((name + "i").c_str()).x + pad <= free - 4.f) name += 'i';
    ASSERT_LT(name.size(), 64u) << "the display leaves more room than a name can take";
  }
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote chip" : "no remote chip");
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string(), name);
    h.displayWidth = kWidth;
    if (remote) h.tree.ensureProp(paths::parse("settings/api/acting"), PropType::Bool).fval = 1.f;
    const Placement p = placement(h);
    EXPECT_EQ(p.inBar, !remote);
    EXPECT_EQ(p.inRow, remote);
  }
}

}  // namespace
}  // namespace ovrak::ui
