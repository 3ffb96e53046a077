// The Help and Debug menus over headless frames: what each item opens, the
// start page it resets, the help article it asks for, the About box, the
// synthetic-presets fire that leaves the interface's tree copy alone, and the
// glossary hints of the chip tooltips.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <variant>

#include "ShellHarness.h"
#include "ShownTooltip.h"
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

// The Help window indexes its folder once it is open; titles come from it.
TEST(HelpMenu, HelpWindowLoadsItsArticles) {
  test::TempFolder tmp;
  test::TempFolder help;
  std::filesystem::create_directories(help.path() / "basics");
  std::ofstream(help.path() / "basics" / "quickstart.md") << "---\ntitle: Five minutes to a first look\n---\nOpen a deck.\n";
  test::ShellHarness h(tmp.path().string());
  h.shell.impl().help.folder = help.path().string();
  h.frames(2);
  EXPECT_EQ(h.shell.panelShell().helpTitle("quickstart"), "");  // nothing loaded while the window is shut
  h.click("menu/Help");
  h.click("help/quickstart");
  for (int i = 0; i < 500 && !h.shell.impl().help.loaded(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    h.frame();
  }
  ASSERT_TRUE(h.shell.impl().help.loaded());
  h.probes.clear();
  h.frames(2);
  EXPECT_EQ(h.shell.panelShell().helpTitle("quickstart"), "Five minutes to a first look");
  EXPECT_EQ(h.shell.panelShell().helpTitle("home"), "");
  EXPECT_GT(h.probes.count("help/title"), 0u);
}

// The community item stands between the Start here and Check for Updates
// separators when the build gives it a link, and opens that link through the
// desktop's opener (a stand-in first on PATH writes down what it was given).
TEST(HelpMenu, CommunityItemOpensTheBuildsLink) {
  test::TempFolder tmp;
  test::TempFolder bin;
  const std::filesystem::path opened = bin.path() / "opened";
  {
    std::ofstream script(bin.path() / "xdg-open");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '" << opened.string()
           << ".part' '" << opened.string() << "'\n";
  }
  ::chmod((bin.path() / "xdg-open").c_str(), 0755);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.path().string() + ":" + oldPath).c_str(), 1);

  struct Row {
    const char* url;
    bool shown;
  };
  for (const Row& r : {Row{"", false}, Row{"https://example.org/invite", true}}) {
    SCOPED_TRACE(r.url);
    test::ShellHarness h(tmp.path().string());
    h.shell.community = {"Join the community", r.url};
    h.frames(2);
    h.click("menu/Help");
    EXPECT_GT(h.probes.count("help/start"), 0u);
    EXPECT_EQ(h.probes.count("help/community") > 0, r.shown);
    if (!r.shown) continue;
    // The item sits below Start here and above Check for Updates.
    EXPECT_LT(h.rect("help/start").y, h.rect("help/community").y);
    EXPECT_LT(h.rect("help/community").y, h.rect("help/checkForUpdates").y);
    h.moveTo(h.rect("help/community").cx(), h.rect("help/community").cy());
    const char* tip = "Feedback and help \xE2\x80\x94 opens https://example.org/invite in your browser.";
    EXPECT_FLOAT_EQ(test::shownTooltipWidth(), ImGui::CalcTextSize(tip).x);
    h.click("help/community");
    for (int i = 0; i < 500 && !std::filesystem::exists(opened); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), r.url);
  }
  ::setenv("PATH", oldPath.c_str(), 1);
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
  h.shell.versionText = "2031.4.1-test";
  h.frames(2);
  h.click("menu/Help");
  h.click("help/about");
  ASSERT_GT(h.probes.count("about"), 0u);
  h.click("about/copy");
  EXPECT_STREQ(ImGui::GetClipboardText(), "2031.4.1-test");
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

namespace ovrak::ui {
namespace {

// The throttle and MAP chips end their tooltips with the glossary entry of
// their term, its definition in the grey of secondary text.
TEST(StatusChipTooltips, GlossaryHintFollowsTheChipText) {
  const std::pair<const char*, bool> rows[] = {{"throttleChip", true}, {"mapChip", true}, {"remoteChip", false}};
  for (const auto& [chip, hinted] : rows) {
    SCOPED_TRACE(chip);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    h.tree.ensureProp(paths::parse("settings/api/acting"), PropType::Bool).fval = 1.f;
    h.frames(2);
    h.moveTo(h.rect(chip).cx(), h.rect(chip).cy());
    h.frames(3);
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->Active);
    const ProbeRect r{tip->Pos.x, tip->Pos.y, tip->Size.x, tip->Size.y};
    EXPECT_EQ(test::drawnIn(r, 0xFFAAA1A1u), hinted);
  }
}

}  // namespace
}  // namespace ovrak::ui
