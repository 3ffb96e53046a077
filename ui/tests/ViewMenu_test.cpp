// The View menu over headless frames: sections of single windows, and groups
// (Decks, Monitors) gathered into submenus whose items open and close windows.
#include <gtest/gtest.h>

#include "ShellHarness.h"

namespace ovrak::ui {
namespace {

TEST(ViewMenu, GroupsGatherTheirWindowsIntoSubmenus) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.frames(2);
  h.click("menu/View");
  for (const char* group : {"view/group/Decks", "view/group/Monitors"}) EXPECT_GT(h.probes.count(group), 0u) << group;
  // Grouped windows wait in their submenu; single ones stand in the menu.
  EXPECT_EQ(h.probes.count("view/monitor2"), 0u);
  EXPECT_GT(h.probes.count("view/glossary"), 0u);
  // Each pick in the submenu toggles: open, then close again.
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "close");
    h.click("menu/View");
    h.moveTo(h.rect("view/group/Monitors").cx(), h.rect("view/group/Monitors").cy());
    h.frames(2);
    ASSERT_GT(h.probes.count("view/monitor2"), 0u);
    h.click("view/monitor2");
    h.frames(2);
    EXPECT_EQ(h.store.activeListsWindow("monitor2"), open);
    EXPECT_FALSE(h.store.activeListsWindow("monitor3"));
  }
}

}  // namespace
}  // namespace ovrak::ui
