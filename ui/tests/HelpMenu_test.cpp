// The Help and Debug menus over headless frames: what each item opens, the
// start page it resets, the help article it asks for, the About box, and the
// synthetic-presets fire that leaves the interface's tree copy alone.
#include <gtest/gtest.h>
#include <imgui.h>

#include <variant>

#include "ShellHarness.h"
#include "shell/ShellImpl.h"

namespace ovrak::ui {
namespace {

std::vector<std::string> fires(test::ShellHarness& h) {
  std::vector<std::string> out;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e)) {
      EXPECT_EQ(edit->kind, UiEditKind::fire);
      out.push_back(paths::toText(edit->path));
    }
  return out;
}

TEST(HelpMenu, ItemsShowTheirWindows) {
  struct Row {
    const char* item;
    const char* window;
    const char* page;  // the Help window's article afterwards; null: untouched
  };
  const Row rows[] = {
      {"help/glossary", "glossary", nullptr},
      {"help/start", "start", nullptr},
      {"help/quickstart", "help", "quickstart"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    h.frames(2);
    EXPECT_FALSE(h.store.activeListsWindow(r.window));
    h.click("menu/Help");
    h.click(r.item);
    h.frames(2);
    EXPECT_TRUE(h.store.activeListsWindow(r.window));
    EXPECT_EQ(h.shell.impl().help.page(), r.page ? r.page : "home");
    // The Help window took its article: nothing waits in the mailbox.
    EXPECT_EQ(h.shell.results.count("help"), 0u);
    EXPECT_EQ(fires(h), std::vector<std::string>{});
  }
}

TEST(HelpMenu, StartHereGoesBackToTheFirstPage) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.frames(2);
  for (int page : {3, 1}) {
    h.shell.impl().start.page = page;
    h.click("menu/Help");
    h.click("help/start");
    EXPECT_EQ(h.shell.impl().start.page, 0);
  }
}

TEST(HelpMenu, AboutOpensItsBoxUntilClosed) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.frames(2);
  h.click("menu/Help");
  h.click("help/about");
  ASSERT_GT(h.probes.count("about"), 0u);
  h.click("about/close");
  h.probes.clear();
  h.frames(2);
  EXPECT_EQ(h.probes.count("about"), 0u);
}

TEST(DebugMenu, SyntheticPresetsFireLeavesTheTreeCopy) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.tree.ensureProp(paths::parse("settings/showDebugMenu"), PropType::Bool).fval = 1.f;
  h.frames(2);
  h.takeOutbox();
  h.click("menu/Debug");
  h.click("debug/syntheticPresets");
  EXPECT_EQ(fires(h), std::vector<std::string>{"presets/commands/buildSyntheticPresets"});
  EXPECT_EQ(h.tree.findNode(paths::parse("presets")), nullptr);
}

}  // namespace
}  // namespace ovrak::ui
