// The whole program as scripts/run.sh starts it, on a display of its own and
// driven by xdotool: its menu bar and status chips are drawn, the View menu
// opens the Notepad, a typed note is read back over the patch API, a tab
// dragged onto Macros' right edge docks there and a restart keeps it, and map
// mode's learn overlay shows round a clicked fader. Where things lie (and the
// drag's path) is learnt first from the interface part drawn in-process on
// the same display, at the same place and size.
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
  void TearDown() override {
    if (pid > 0) test::stopProgram(pid, 30);  // before the display goes
    InterfaceWindowX::TearDown();
  }
  bool pvmXdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = program.path + "/xdotool.log";
    const pid_t p = test::spawn(argv, {"DISPLAY=" + xvfb.display}, log);
    const int status = p > 0 ? test::waitFor(p, 30) : -1;
    if (status != 0) ADD_FAILURE() << "xdotool: " << status << " " << test::slurp(log);
    return status == 0;
  }
  // The program on the fixture's display with its own config folder; false when it did not come up.
  bool pvmStart() {
    apiPort = test::freeLoopbackPort();
    out = program.path + "/run.log";
    pid = test::spawn({test::ovrakExecutable(), "--no-first-run-seed", "--api-port", std::to_string(apiPort)},
                      {"DISPLAY=" + xvfb.display, "OVRAK_CONFIG_DIR=" + program.path + "/config",
                       "HOME=" + program.path, "OVRAK_NO_UPDATES=1", "LIBGL_ALWAYS_SOFTWARE=1"},
                      out);
    return pid > 0 && test::awaitPatchApi(apiPort, [&] { return test::stillRunning(pid); }, 90.0);
  }
  // Bright pixels of the label in `r` on the program's screen, polled until
  // there are at least `want` (bounded).
  int pvmAwaitLabel(const ui::ProbeRect& r, int want) {
    int label = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (label < want && test::stillRunning(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      int w = 0, h = 0;
      std::vector<std::uint8_t> rgb;
      if (!test::readScreenPixels(xvfb.display, w, h, rgb)) continue;
      label = 0;
      for (int y = int(r.y); y < int(r.y + r.h) && y < h; ++y)
        for (int x = int(r.x); x < int(r.x + r.w) && x < w; ++x) {
          const std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
          label += (p[0] + p[1] + p[2]) / 3 > 140;
        }
    }
    return label;
  }
  // The screen's pixels inside the rectangle (RGB rows); empty when the server gave none.
  std::vector<std::uint8_t> pvmRegion(const ui::ProbeRect& r) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb, part;
    if (!test::readScreenPixels(xvfb.display, w, h, rgb)) return part;
    for (int y = int(r.y); y < int(r.y + r.h) && y < h; ++y)
      for (int x = int(r.x); x < int(r.x + r.w) && x < w; ++x)
        part.insert(part.end(), &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3],
                    &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3] + 3);
    return part;
  }
  std::filesystem::path pvmWorkspaces() {
    const auto dir = std::filesystem::path(program.path) / "config" / "workspaces";
    std::filesystem::create_directories(dir);
    return dir;
  }
  // The saved dock layout splits side by side with Macros' leaf first, the
  // Notepad's second: the Notepad docked right of Macros.
  static bool pvmNotepadRightOfMacros(const std::string& ini) {
    const auto space = ini.find("DockSpace ID=");
    if (space == std::string::npos || ini.find("Split=X", space) > ini.find('\n', space)) return false;
    const auto m = ini.find("Name=Macros", space), n = ini.find("Name=Notepad", space);
    return m != std::string::npos && n != std::string::npos && m < n;
  }

  test::TempFolder program;
  int apiPort = 0;
  std::string out;
  pid_t pid = -1;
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
    clickAt(ui, view);
    ASSERT_GT(probes.count("view/notepad"), 0u) << "the View menu did not open";
    item = probes.at("view/notepad");
    ui.finish();
  }
  platform->shutdown(nullptr);
  platform.reset();

  const std::filesystem::path workspaces = pvmWorkspaces();
  std::ofstream(workspaces / "Play.windows") << "macros\n";
  ASSERT_TRUE(pvmStart()) << test::slurp(out);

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

  // A loaded machine draws slowly: each click waits to be seen on screen
  // (the menu over the item, then the menu gone).
  auto changes = [&](const ui::ProbeRect& r, const std::vector<std::uint8_t>& from, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (test::stillRunning(pid) && std::chrono::steady_clock::now() < until) {
      const auto now = pvmRegion(r);
      if (!now.empty() && now != from) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  };
  const std::vector<std::uint8_t> closed = pvmRegion(item);
  bool open = false;
  const auto menuDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!open && test::stillRunning(pid) && std::chrono::steady_clock::now() < menuDeadline) {
    ASSERT_TRUE(pvmXdotool({"mousemove", std::to_string(int(view.cx())), std::to_string(int(view.cy())), "click", "1"}));
    open = changes(item, closed, 10);
  }
  ASSERT_TRUE(open) << "the View menu did not open";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::uint8_t> menu = pvmRegion(item);
  ASSERT_TRUE(pvmXdotool({"mousemove", std::to_string(int(item.cx())), std::to_string(int(item.cy())), "click", "1"}));
  EXPECT_TRUE(changes(item, menu, 30)) << "the menu stayed open";
  EXPECT_EQ(test::stopProgram(pid, 60), 0) << test::slurp(out);
  EXPECT_NE(test::slurp((workspaces / "Play.windows").string()).find("notepad"), std::string::npos)
      << "the Notepad was not opened from the View menu";
}

TEST_F(ProgramViewMenuX, ATypedNoteIsReadBackAndADockedTabSurvivesARestart) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
  // The Notepad in the middle, Macros on its right, as the default layout docks them.
  for (const std::string& folder : {config.path, program.path + "/config"}) {
    std::filesystem::create_directories(folder + "/workspaces");
    std::ofstream(folder + "/workspaces/Play.windows") << "notepad\nmacros\n";
  }
  ui::ProbeRect view, notepad;
  // The pointer's path of a drag that docks the Notepad right of Macros, tried in-process.
  std::vector<std::pair<int, int>> path;
  {
    StateTree tree;
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    test::TreeAnsweringApp app(bridge, std::move(tree));
    UserInterface ui(bridge, *platform, features, pictures);
    ASSERT_TRUE(start(ui));
    for (const char* name : {"menu/View", "tab/Notepad", "window/notepad", "window/macros"})
      ASSERT_GT(probes.count(name), 0u) << name;
    view = probes.at("menu/View");
    notepad = probes.at("window/notepad");
    ASSERT_LT(notepad.x, probes.at("window/macros").x);
    const ui::ProbeRect tab = probes.at("tab/Notepad");
    GLFWwindow* window = platform->mainWindow();
    auto move = [&](int x, int y) {
      path.emplace_back(x, y);
      ASSERT_TRUE(test::xtestMove(window, x, y)) << "no XTest here";
      frames(ui, 1);
    };
    move(int(tab.cx()), int(tab.cy()));
    test::xtestButton(1, true);
    frames(ui, 2);
    // Pulled down out of its bar: Macros takes the room, so its right drop
    // target (1.2 targets right of its middle) is found only now.
    for (int i = 1; i <= 6; ++i) move(int(tab.cx()), int(tab.cy()) + 15 * i);
    frames(ui, 2);
    const ui::ProbeRect macros = probes.at("window/macros");
    const int tx = int(macros.cx() + 1.2f * 32.f), ty = int(macros.cy());
    const auto [fx, fy] = path.back();
    for (int i = 1; i <= 10; ++i) move(fx + (tx - fx) * i / 10, fy + (ty - fy) * i / 10);
    frames(ui, 2);
    test::xtestButton(1, false);
    frames(ui, 6);
    ASSERT_GT(probes.at("window/notepad").x, probes.at("window/macros").x) << "the drag does not dock in-process";
    ui.finish();
  }
  platform->shutdown(nullptr);
  platform.reset();

  ASSERT_TRUE(pvmStart()) << test::slurp(out);
  ASSERT_GE(pvmAwaitLabel(view, 5), 5) << "no menu bar drawn";
  // Typed into the Notepad's editor until the note holds it, read over the patch API.
  bool typed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!typed && test::stillRunning(pid) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(pvmXdotool({"mousemove", std::to_string(int(notepad.cx())), std::to_string(int(notepad.cy())),
                            "click", "1", "sleep", "0.3", "type", "--delay", "40", "hello"}));
    // A few seconds for the edit to reach the application, then another try.
    const auto attempt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!typed && std::chrono::steady_clock::now() < attempt) {
      typed = test::askPatchApi(apiPort, "get notepad/notes/0/text").find("hello") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_TRUE(typed) << test::askPatchApi(apiPort, "get notepad/notes/0/text");

  // The same drag by xdotool, with pauses long enough for a slow frame to see
  // the press, each step and the hover over the drop target.
  std::vector<std::string> drag{"mousemove", std::to_string(path[0].first), std::to_string(path[0].second),
                                "sleep", "1", "mousedown", "1", "sleep", "2"};
  for (std::size_t i = 1; i < path.size(); ++i)
    for (const std::string& a : {std::string("mousemove"), std::to_string(path[i].first),
                                 std::to_string(path[i].second), std::string("sleep"), std::string("0.4")})
      drag.push_back(a);
  for (const char* a : {"sleep", "3", "mouseup", "1", "sleep", "1"}) drag.emplace_back(a);
  ASSERT_TRUE(pvmXdotool(drag));
  EXPECT_EQ(test::stopProgram(pid, 60), 0) << test::slurp(out);
  const std::string ini = pvmWorkspaces() / "Play.ini";
  const std::string layout = test::slurp(ini);
  EXPECT_TRUE(pvmNotepadRightOfMacros(layout)) << "the Notepad did not dock right of Macros\n" << layout;

  // A restart reads the layout back and saves it again as it found it.
  ASSERT_TRUE(pvmStart()) << test::slurp(out);
  ASSERT_GE(pvmAwaitLabel(view, 5), 5) << "no menu bar drawn after the restart";
  EXPECT_EQ(test::stopProgram(pid, 60), 0) << test::slurp(out);
  const std::string again = test::slurp(ini);
  EXPECT_TRUE(pvmNotepadRightOfMacros(again)) << again;
}

TEST_F(ProgramViewMenuX, InMapModeAClickOnAFaderShowsTheLearnOverlay) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
  ui::ProbeRect view, mapChip, fader;
  {
    StateTree tree;
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    test::TreeAnsweringApp app(bridge, std::move(tree));
    UserInterface ui(bridge, *platform, features, pictures);
    ASSERT_TRUE(start(ui));
    for (const char* name : {"menu/View", "mapChip", "layer/0/opacity"}) ASSERT_GT(probes.count(name), 0u) << name;
    view = probes.at("menu/View");
    mapChip = probes.at("mapChip");
    fader = probes.at("layer/0/opacity");
    ui.finish();
  }
  platform->shutdown(nullptr);
  platform.reset();

  ASSERT_TRUE(pvmStart()) << test::slurp(out);
  ASSERT_GE(pvmAwaitLabel(view, 5), 5) << "no menu bar drawn";
  // Map mode's light blue (the colour of all protocols): round the fader's
  // edge, or filling the MAP chip once map mode is on.
  auto blue = [](const std::uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 60 && p[1] > p[0] + 25; };
  auto count = [&](const ui::ProbeRect& r, int band, bool ring) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    if (!test::readScreenPixels(xvfb.display, w, h, rgb)) return -1;
    int n = 0;
    for (int y = int(r.y) - band; y <= int(r.y + r.h) + band; ++y)
      for (int x = int(r.x) - band; x <= int(r.x + r.w) + band; ++x) {
        const bool inside =
            x > int(r.x) + band && x < int(r.x + r.w) - band && y > int(r.y) + band && y < int(r.y + r.h) - band;
        if ((ring && inside) || x < 0 || y < 0 || x >= w || y >= h) continue;
        n += blue(&rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3]);
      }
    return n;
  };
  const int before = count(fader, 3, true);
  ASSERT_GE(before, 0) << "the X server gave no picture";
  // The program may still be settling: map mode on (clicked only while its
  // chip is not blue), then the fader, again until the outline shows.
  const int want = before + int(fader.w + fader.h);  // all round, at least 2 px thick
  int after = before;
  bool mapOn = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (after <= want && test::stillRunning(pid) && std::chrono::steady_clock::now() < deadline) {
    auto chipBlue = [&] { return count(mapChip, -2, false) > int(mapChip.w * mapChip.h) / 3; };
    mapOn = chipBlue();
    if (!mapOn) {
      // The chip toggles: a slow program is given time to show it on before another click.
      ASSERT_TRUE(pvmXdotool({"mousemove", std::to_string(int(mapChip.cx())), std::to_string(int(mapChip.cy())),
                              "click", "1"}));
      const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(8);
      while (!chipBlue() && test::stillRunning(pid) && std::chrono::steady_clock::now() < shown)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    ASSERT_TRUE(pvmXdotool({"mousemove", std::to_string(int(fader.cx())), std::to_string(int(fader.cy())), "click",
                            "1"}));
    const auto attempt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (after <= want && std::chrono::steady_clock::now() < attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      after = count(fader, 3, true);
    }
  }
  EXPECT_TRUE(mapOn) << "map mode did not come on";
  EXPECT_GT(after, want) << "before " << before << ", after " << after;
  EXPECT_EQ(test::stopProgram(pid, 60), 0) << test::slurp(out);
}

}  // namespace
}  // namespace ovrak
