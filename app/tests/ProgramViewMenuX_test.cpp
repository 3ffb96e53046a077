// The whole program as scripts/run.sh starts it, on a display of its own and
// driven by xdotool: its menu bar and status chips are drawn, and the View
// menu opens the Notepad. Where the menu items lie is learnt first from the
// interface part drawn in-process on the same display, at the same place.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FreePort.h"
#include "InterfaceWindowX.h"
#include "XTestInput.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"

namespace ovrak {
namespace {

class ProgramViewMenuX : public test::InterfaceWindowX {
 protected:
  bool pvmXdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = program.path + "/xdotool.log";
    const pid_t p = test::spawn(argv, {"DISPLAY=" + xvfb.display}, log);
    const int status = p > 0 ? test::waitFor(p, 10) : -1;
    if (status != 0) ADD_FAILURE() << "xdotool: " << status << " " << test::slurp(log);
    return status == 0;
  }
  void pvmClick(UserInterface& ui, const ui::ProbeRect& r) {
    ASSERT_TRUE(test::xtestMove(platform->mainWindow(), int(r.cx()), int(r.cy()))) << "no XTest here";
    frames(ui, 2);
    test::xtestButton(1, true);
    frames(ui, 2);
    test::xtestButton(1, false);
    frames(ui, 4);
  }
  test::TempFolder program;
};

TEST_F(ProgramViewMenuX, MenusAndChipsAreDrawnAndTheViewMenuOpensTheNotepad) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
  ui::ProbeRect view, item, chip;
  std::array<std::uint8_t, 3> chipColour{};
  {
    StateTree tree;
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    test::TreeAnsweringApp app(bridge, std::move(tree));
    UserInterface ui(bridge, *platform, features, pictures);
    ASSERT_TRUE(start(ui));
    ASSERT_GT(probes.count("menu/View"), 0u);
    ASSERT_GT(probes.count("uiChip"), 0u);
    view = probes.at("menu/View");
    chip = probes.at("uiChip");
    int w = 0, h = 0;
    glfwGetFramebufferSize(platform->mainWindow(), &w, &h);
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(test::readWindowPixels(platform->mainWindow(), w, h, rgb));
    const std::size_t at = (std::size_t(chip.cy()) * std::size_t(w) + std::size_t(chip.x + 2)) * 3;
    chipColour = {rgb[at], rgb[at + 1], rgb[at + 2]};
    pvmClick(ui, view);
    ASSERT_GT(probes.count("view/notepad"), 0u) << "the View menu did not open";
    item = probes.at("view/notepad");
    ui.finish();
  }
  platform->shutdown(nullptr);
  platform.reset();

  const std::filesystem::path workspaces = std::filesystem::path(program.path) / "config" / "workspaces";
  std::filesystem::create_directories(workspaces);
  std::ofstream(workspaces / "Play.windows") << "macros\n";
  const int apiPort = test::freeLoopbackPort();
  const std::string out = program.path + "/run.log";
  pid_t pid = test::spawn({test::ovrakExecutable(), "--no-first-run-seed", "--api-port", std::to_string(apiPort)},
                          {"DISPLAY=" + xvfb.display, "OVRAK_CONFIG_DIR=" + program.path + "/config",
                           "HOME=" + program.path, "OVRAK_NO_UPDATES=1", "LIBGL_ALWAYS_SOFTWARE=1"},
                          out);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(test::awaitPatchApi(apiPort, [&] { return test::stillRunning(pid); }, 90.0)) << test::slurp(out);

  // The menu bar's View label and the chips (frame-coloured, or amber or red
  // when a loop lags) right of the middle, polled until drawn.
  auto near = [](const std::uint8_t* p, std::array<std::uint8_t, 3> c) {
    return std::abs(p[0] - c[0]) <= 8 && std::abs(p[1] - c[1]) <= 8 && std::abs(p[2] - c[2]) <= 8;
  };
  int label = 0, chips = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while ((label < 5 || chips < 60) && test::stillRunning(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    if (!test::readScreenPixels(xvfb.display, w, h, rgb)) continue;
    label = chips = 0;
    for (int y = int(view.y); y < int(view.y + view.h) && y < h; ++y)
      for (int x = int(view.x); x < int(view.x + view.w) && x < w; ++x) {
        const std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
        label += (p[0] + p[1] + p[2]) / 3 > 140;
      }
    for (int y = int(chip.y) + 2; y < int(chip.y + chip.h) - 2 && y < h; ++y)
      for (int x = w / 2; x < w; ++x) {
        const std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
        chips += near(p, chipColour) || near(p, {242, 191, 51}) || near(p, {230, 70, 70});
      }
  }
  EXPECT_GE(label, 5) << "no View label in the menu bar";
  EXPECT_GE(chips, 60) << "no status chips right of the middle";

  ASSERT_TRUE(pvmXdotool({"mousemove", std::to_string(int(view.cx())), std::to_string(int(view.cy())), "click", "1"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_TRUE(pvmXdotool({"mousemove", std::to_string(int(item.cx())), std::to_string(int(item.cy())), "click", "1"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(test::stopProgram(pid, 60), 0) << test::slurp(out);
  EXPECT_NE(test::slurp((workspaces / "Play.windows").string()).find("notepad"), std::string::npos)
      << "the Notepad was not opened from the View menu";
}

}  // namespace
}  // namespace ovrak
