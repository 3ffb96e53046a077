// The main menu bar over headless frames: Edit items enabled by the history
// flags, the update item through the updater, the debug hold item, and the
// status chips that tree values show, hide and label.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <variant>

#include "ShellHarness.h"
#include "ovrak/Updater.h"
#include "ovrak/ui/MenuBar.h"

namespace ovrak::ui {
namespace {

std::vector<std::string> menuEdits(test::ShellHarness& h) {
  std::vector<std::string> out;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e))
      out.push_back(paths::toText(edit->path) +
                    (edit->kind == UiEditKind::fire ? "" : "=" + std::to_string(int(edit->value))));
  return out;
}

// The width a button or menu item with this visible text takes.
float buttonWidth(const char* text) { return ImGui::CalcTextSize(text).x + 2.f * ImGui::GetStyle().FramePadding.x; }

TEST(MenuBar, EditItemsFollowTheHistoryFlags) {
  struct Row {
    float canUndo, canRedo;  // < 0: prop missing
    const char* undoLabel;
    const char* undoShown;
    const char* redoShown;
    const char* pick;
    std::vector<std::string> fires;
  };
  const Row rows[] = {
      {-1.f, -1.f, "Move layer", "Undo", "Redo", "edit/undo", {}},
      {1.f, 0.f, "Move layer", "Undo Move layer", "Redo", "edit/undo", {"commands/undo"}},
      {0.f, 0.f, "Move layer", "Undo", "Redo", "edit/undo", {}},
      {1.f, 0.f, "", "Undo", "Redo", "edit/undo", {"commands/undo"}},
      {0.f, 1.f, "Move layer", "Undo", "Redo Rename deck", "edit/redo", {"commands/redo"}},
      {1.f, 0.f, "Move layer", "Undo Move layer", "Redo", "edit/redo", {}},
  };
  // The menu's items are as wide as its widest label (plus the shortcut column):
  // the first row, without details, gives the plain width.
  float plainWidth = 0.f;
  const auto textW = [](const char* t) { return ImGui::CalcTextSize(t).x; };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.undoShown) + " / " + r.redoShown);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    for (const char* p : {"commands/undo", "commands/redo"}) h.tree.ensureProp(paths::parse(p), PropType::Trigger);
    if (r.canUndo >= 0.f) h.tree.ensureProp(paths::parse("history/canUndo"), PropType::Bool).fval = r.canUndo;
    if (r.canRedo >= 0.f) h.tree.ensureProp(paths::parse("history/canRedo"), PropType::Bool).fval = r.canRedo;
    h.tree.ensureProp(paths::parse("history/undoLabel"), PropType::Text).sval = r.undoLabel;
    h.tree.ensureProp(paths::parse("history/redoLabel"), PropType::Text).sval = "Rename deck";
    h.frames(2);
    h.click("menu/Edit");
    ASSERT_GT(h.probes.count(r.pick), 0u);
    const float w = h.rect("edit/undo").w;
    if (plainWidth == 0.f) plainWidth = w;
    const float grown = std::max(textW(r.undoShown), textW(r.redoShown)) - std::max(textW("Undo"), textW("Redo"));
    EXPECT_NEAR(w, plainWidth + grown, 0.5f);
    h.takeOutbox();
    h.click(r.pick);
    EXPECT_EQ(menuEdits(h), r.fires);
  }
}

TEST(MenuBar, DetailLabels) {
  EXPECT_EQ(withDetail("Undo", "Move layer"), "Undo Move layer");
  EXPECT_EQ(withDetail("Undo", ""), "Undo");
}

class FakeUpdater final : public Updater {
 public:
  explicit FakeUpdater(bool running) : running_(running) {}
  bool isSupported() const override { return true; }
  bool start(const UpdaterConfig&) override { return true; }
  void setChannel(const std::string&) override {}
  void setIgnoredVersion(const std::string&) override {}
  void checkNow() override { ++checks; }
  bool isRunning() const override { return running_; }
  std::string statusText() const override { return "Checking\xE2\x80\xA6"; }
  std::optional<UpdateResult> takeResult() override { return std::nullopt; }
  bool takeQuitRequest() override { return false; }
  void stop() override {}
  int checks = 0;

 private:
  bool running_;
};

TEST(MenuBar, CheckForUpdatesAsksARunningUpdater) {
  struct Row {
    bool updater, running;
    int checks;
  };
  for (const Row r : {Row{false, false, 0}, Row{true, false, 0}, Row{true, true, 1}}) {
    SCOPED_TRACE(std::to_string(r.updater) + std::to_string(r.running));
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    FakeUpdater fake(r.running);
    if (r.updater) h.shell.updaters[0] = &fake;
    h.frames(2);
    h.click("menu/Help");
    ASSERT_GT(h.probes.count("help/checkForUpdates"), 0u);
    h.click("help/checkForUpdates");
    EXPECT_EQ(fake.checks, r.checks);
  }
}

TEST(MenuBar, HoldPublishAcksTogglesTheDebugFlag) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.tree.ensureProp(paths::parse("settings/showDebugMenu"), PropType::Bool).fval = 1.f;
  Property& hold = h.tree.ensureProp(paths::parse("debug/ui/holdAcks"), PropType::Bool);
  for (const auto& [before, edit] : {std::pair{0.f, "debug/ui/holdAcks=1"}, std::pair{1.f, "debug/ui/holdAcks=0"}}) {
    hold.fval = before;
    h.frames(2);
    h.takeOutbox();
    h.click("menu/Debug");
    ASSERT_GT(h.probes.count("debug/holdAcks"), 0u);
    h.click("debug/holdAcks");
    EXPECT_EQ(menuEdits(h), std::vector<std::string>{edit});
  }
}

// The Debug menu shows for a workspace made from the "debug" template whatever
// the setting says; elsewhere only the setting shows it.
TEST(MenuBar, DebugMenuForTheDebugTemplateOrTheSetting) {
  struct Row {
    const char* name;
    const char* windowsFile;  // nullptr: no saved list
    float setting;            // < 0: missing
    bool shown;
  };
  const Row rows[] = {
      {"debug template, setting missing", "factory:debug\nlog\n", -1.f, true},
      {"debug template, setting off", "factory:debug\nlog\n", 0.f, true},
      {"play template, setting off", "factory:play\nlog\n", 0.f, false},
      {"play template, setting on", "factory:play\nlog\n", 1.f, true},
      {"old list, setting off", "debug\nlog\n", 0.f, false},
      {"broken template line", "factory:Debug\nlog\n", 0.f, false},
      {"no list, setting missing", nullptr, -1.f, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::TempFolder tmp;
    if (r.windowsFile) {
      std::filesystem::create_directories(tmp.path() / "workspaces");
      std::ofstream(tmp.path() / "workspaces" / "Debug.windows") << r.windowsFile;
    }
    test::ShellHarness h(tmp.path().string(), "Debug");
    if (r.setting >= 0.f) h.tree.ensureProp(paths::parse("settings/showDebugMenu"), PropType::Bool).fval = r.setting;
    h.tree.ensureProp(paths::parse("debug/ui/holdAcks"), PropType::Bool);
    h.frames(2);
    EXPECT_EQ(h.probes.count("menu/Debug"), r.shown ? 1u : 0u);
    if (!r.shown) continue;
    h.takeOutbox();
    h.click("menu/Debug");
    ASSERT_GT(h.probes.count("debug/holdAcks"), 0u);
    h.click("debug/holdAcks");
    EXPECT_EQ(menuEdits(h), std::vector<std::string>{"debug/ui/holdAcks=1"});
  }
}

TEST(MenuBar, TreeValuesShowAndLabelTheStatusChips) {
  struct Row {
    float throttle;  // < 0: missing
    float mcp, api;  // < 0: missing
    float clock;     // < 0: missing
    const char* throttleText;
    const char* remoteText;  // nullptr: no remote chip
    const char* clockText;   // nullptr: no clock chip
  };
  const Row rows[] = {
      {-1.f, -1.f, -1.f, -1.f, "  THROTTLE  ", nullptr, nullptr},
      {99.6f, 0.f, 0.f, 0.f, "  THROTTLE  ", nullptr, nullptr},
      {99.4f, 1.f, 0.f, 1.f, "  THROTTLE 99%  ", "  MCP  ", "  1.1  "},
      {40.f, 0.f, 1.f, 2.f, "  THROTTLE 40%  ", "  API  ", "  00:00:00:00  "},
      {150.f, 1.f, 1.f, 3.f, "  THROTTLE  ", "  MCP + API  ", "  --:--:--  "},
      {-20.f, 0.f, 0.f, 7.f, "  THROTTLE 0%  ", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.throttleText);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    if (r.throttle != -1.f) h.tree.ensureProp(paths::parse("project/throttle"), PropType::Float).fval = r.throttle;
    if (r.mcp >= 0.f) h.tree.ensureProp(paths::parse("settings/mcp/acting"), PropType::Bool).fval = r.mcp;
    if (r.api >= 0.f) h.tree.ensureProp(paths::parse("settings/api/acting"), PropType::Bool).fval = r.api;
    if (r.clock >= 0.f) h.tree.ensureProp(paths::parse("ui/clocks/chip"), PropType::Int).fval = r.clock;
    h.frames(2);
    EXPECT_FLOAT_EQ(h.rect("throttleChip").w, buttonWidth(r.throttleText));
    EXPECT_EQ(h.probes.count("remoteChip") > 0, r.remoteText != nullptr);
    if (r.remoteText) EXPECT_FLOAT_EQ(h.rect("remoteChip").w, buttonWidth(r.remoteText));
    EXPECT_EQ(h.probes.count("clockChip") > 0, r.clockText != nullptr);
    if (r.clockText) {
      EXPECT_FLOAT_EQ(h.rect("clockChip").w, buttonWidth(r.clockText));
      // Right to left: throttle, clock, remote, one item spacing apart.
      EXPECT_NEAR(h.rect("clockChip").x + h.rect("clockChip").w + ImGui::GetStyle().ItemSpacing.x,
                  h.rect("throttleChip").x, 0.5f);
    }
    // The loop chips stay right of the throttle and the map pair.
    EXPECT_LT(h.rect("throttleChip").x, h.rect("mapChip").x);
    EXPECT_LT(h.rect("protocolChip").x, h.rect("uiChip").x);
    EXPECT_LT(h.rect("uiChip").x, h.rect("engineChip").x);
  }
}

// The ENGINE chip measures the engine against the rate the project gives it
// (the override when one is in force), not a fixed 60.
TEST(MenuBar, EngineChipJudgesTheProjectsEngineRate) {
  struct Row {
    float stored;    // project/engineFps; < 0: missing
    float override;  // project/override/engineFps; < 0: not in force
    double fps;      // frames the engine delivers per second
    int state;
  };
  const Row rows[] = {
      {-1.f, -1.f, 30.0, LoopWatch::behind},   // no project rate: 60
      {30.f, -1.f, 30.0, LoopWatch::running},  // a 30 fps project keeps its rate
      {30.f, -1.f, 20.0, LoopWatch::behind},
      {60.f, 24.f, 24.0, LoopWatch::running},  // the override wins
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.stored << " " << r.override << " " << r.fps);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    if (r.stored >= 0.f) h.tree.ensureProp(paths::parse("project/engineFps"), PropType::Int).fval = r.stored;
    if (r.override >= 0.f)
      h.tree.ensureProp(paths::parse("project/override/engineFps"), PropType::Int).fval = r.override;
    h.inputs.engineLive = true;
    const double start = h.now;
    for (int i = 0; i < 180; ++i) {  // three seconds at 60 frames a second
      h.inputs.appTicks = std::uint64_t(i + 1) * 2;
      h.inputs.engineFrames = 1 + std::uint64_t((h.now - start) * r.fps);
      h.frame();
    }
    EXPECT_EQ(h.shell.engineWatch.state(), r.state);
  }
}

TEST(MenuBar, ClicksOnChipsShowTheirWindows) {
  // The Transport window, the throttle chip's, is not in this build.
  const std::pair<const char*, const char*> rows[] = {
      {"remoteChip", "project"}, {"clockChip", "rundown"}, {"engineChip", "log"}};
  for (const auto& [chip, window] : rows) {
    SCOPED_TRACE(chip);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    h.tree.ensureProp(paths::parse("settings/api/acting"), PropType::Bool).fval = 1.f;
    h.tree.ensureProp(paths::parse("ui/clocks/chip"), PropType::Int).fval = 1.f;
    h.frames(2);
    EXPECT_FALSE(h.store.activeListsWindow(window));
    h.click(chip);
    EXPECT_TRUE(h.store.activeListsWindow(window));
  }
}

TEST(MenuBar, NarrowBarsHideHealthyLoopChipsFirst) {
  struct Row {
    float barWidth;
    bool uiTrouble, appTrouble;
    bool uiShown, appShown;
  };
  const Row rows[] = {
      {1000.f, false, false, true, true}, {500.f, false, false, false, true}, {420.f, false, false, false, false},
      {420.f, false, true, false, true},  {420.f, true, false, true, false},  {300.f, true, true, true, true},
  };
  for (const Row& r : rows) {
    ChipRow row;
    row.barWidth = r.barWidth;
    row.cursorX = 200.f;
    row.itemSpacing = 8.f;
    row.gap = 2.f;
    row.margin = 8.f;
    row.ui = 70.f, row.app = 80.f, row.engine = 90.f;
    row.throttle = 40.f, row.pair = 20.f;
    // As the shell decides it: UI first, then APP, never one in trouble.
    if (!chipsFit(row) && !r.uiTrouble) row.uiShown = false;
    if (!chipsFit(row) && !r.appTrouble) row.appShown = false;
    EXPECT_EQ(row.uiShown, r.uiShown) << r.barWidth;
    EXPECT_EQ(row.appShown, r.appShown) << r.barWidth;
  }
}

TEST(MenuBar, ChipsFitCountsTheClockAndRemoteOnlyWhenShown) {
  ChipRow row;
  row.barWidth = 600.f, row.cursorX = 100.f, row.itemSpacing = 8.f, row.gap = 2.f, row.margin = 8.f;
  row.ui = 50.f, row.app = 50.f, row.engine = 50.f, row.throttle = 60.f, row.pair = 80.f;
  // Free: 600 - 52 - 50 - 52 - 8 - (8 + 60 + 80 + 8) = 282 against 108.
  EXPECT_TRUE(chipsFit(row));
  row.clock = 100.f;  // 174 left
  EXPECT_TRUE(chipsFit(row));
  row.remote = 60.f;  // 106 left
  EXPECT_FALSE(chipsFit(row));
  row.clock = 0.f;  // 214 left
  EXPECT_TRUE(chipsFit(row));
}

}  // namespace
}  // namespace ovrak::ui
