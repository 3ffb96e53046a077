// The window header's gear and "?": which show, where, the width they take,
// and the help request a click leaves with the shell.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "ControlHarness.h"
#include "ShellHarness.h"
#include "shell/ShellImpl.h"
#include "ovrak/ui/PanelHeader.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"

namespace ovrak::ui {
namespace {

struct PhStubShell : PanelShell {
  void summon(std::string_view) override {}
  void raise(std::string_view) override {}
  void open(std::string_view) override {}
  bool isOpen(std::string_view) const override { return false; }
  void setOpen(std::string_view, bool) override {}
  void putResult(std::string_view key, std::string text) override { results.emplace_back(key, std::move(text)); }
  void requestWindow(std::string_view, std::string_view, std::string, int) override {}
  std::optional<std::string> takeResult(std::string_view) override { return std::nullopt; }
  void notice(std::string) override {}
  std::string helpTitle(std::string_view) const override { return "Notes"; }
  std::vector<std::pair<std::string, std::string>> results;
};

TEST(PanelHeader, ButtonsShownWidthAndCursor) {
  test::ControlHarness h;
  PhStubShell shell;
  UiCtx ui;
  bool enabled = true;
  int menuCalls = 0;
  struct Case {
    bool menu, help, enabledNow, embedded;
    int buttons;  // how many buttons, so the width is that many frame heights and spacings
  };
  const Case cases[] = {
      {true, true, true, false, 2},  {false, true, true, false, 1}, {true, false, true, false, 1},
      {true, false, false, false, 0}, {false, false, true, false, 0}, {true, true, true, true, 0},
  };
  for (const Case& c : cases) {
    PanelDef def;
    def.def.id = "notes";
    def.def.title = "Notes";
    if (c.help) def.def.helpSlug = "notepad";
    if (c.menu) def.menu = [&](PanelCtx&) { ++menuCalls; };
    def.enabled = [&] { return enabled; };
    enabled = c.enabledNow;
    PanelCtx pc{ui, def, shell};
    pc.embedded = c.embedded;
    float width = -1.f, right = 0.f;
    ImVec2 before, after;
    h.probes.clear();
    h.frame([&](UiTree&) {
      before = ImGui::GetCursorScreenPos();
      width = panelHeader(def, pc);
      after = ImGui::GetCursorScreenPos();
      right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    });
    const float step = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x;
    EXPECT_FLOAT_EQ(width, float(c.buttons) * step) << c.menu << c.help << c.enabledNow << c.embedded;
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    EXPECT_EQ(h.probes.count("header/notes/gear"), c.buttons > 0 && c.menu && c.enabledNow ? 1u : 0u);
    EXPECT_EQ(h.probes.count("header/notes/help"), c.buttons > 0 && c.help ? 1u : 0u);
    // The rightmost button is flush with the work area's right edge: the gear when shown.
    const char* rightmost = h.probes.count("header/notes/gear") ? "header/notes/gear" : "header/notes/help";
    if (c.buttons > 0) EXPECT_NEAR(h.probes.at(rightmost).x + h.probes.at(rightmost).w, right, 0.5f);
  }
}

TEST(PanelHeader, TheGearOpensTheMenuAndHelpAsksForTheArticle) {
  test::ControlHarness h;
  PhStubShell shell;
  UiCtx ui;
  PanelDef def;
  def.def.id = "notes";
  def.def.title = "Notes";
  def.def.helpSlug = "notepad";
  int menuCalls = 0;
  def.menu = [&](PanelCtx&) { ++menuCalls; };
  PanelCtx pc{ui, def, shell};
  const auto body = [&](UiTree&) { panelHeader(def, pc); };
  h.frame(body);
  const auto click = [&](const char* name) {
    const ProbeRect r = h.probes.at(name);
    h.mouse(r.cx(), r.cy(), true);
    h.frame(body);
    h.mouse(r.cx(), r.cy(), false);
    h.frame(body);
    h.frame(body);
  };
  click("header/notes/help");
  ASSERT_EQ(shell.results.size(), 1u);
  EXPECT_EQ(shell.results[0], (std::pair<std::string, std::string>{"help", "notepad"}));
  click("header/notes/gear");
  EXPECT_GT(menuCalls, 0);
}

TEST(PanelHeader, TheShellsWindowsCarryThemAndHelpOpensTheArticle) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.frames(2);
  h.store.markWindowOpen("notepad");
  h.frames(3);
  ASSERT_GT(h.probes.count("header/notepad/help"), 0u);
  h.click("header/notepad/help");
  EXPECT_EQ(h.shell.impl().help.page(), "notepad");  // the Help window took the article
  EXPECT_TRUE(h.store.activeListsWindow("help"));
}

}  // namespace
}  // namespace ovrak::ui
