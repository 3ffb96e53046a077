// The interface on a real main window under an Xvfb of its own, driven by
// XTest pointer input: map mode's learn overlay in the window's pixels, a
// window docked by dragging its tab, and that layout again after a restart.
// The application's side is a thread that answers each frame with the tree.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "InterfaceWindowX.h"
#include "XTestInput.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"

namespace ovrak {
namespace {

// A learn armed from map mode becomes the protocols' learn target, as the
// protocol set would make it.
void shxLearn(StateTree& tree, const UiEdit& e) {
  static const Path learnArm = paths::parse("protocols/commands/learnArm");
  static const Path learnTarget = paths::parse("protocols/learn/target");
  if (e.kind != UiEditKind::fire || e.path != learnArm) return;
  for (const UiArgEdit& a : e.args)
    if (a.isText && keys::nameOf(a.path.back().key) == "learnPath") tree.setText(learnTarget, a.text);
}

class ShellXTest : public test::InterfaceWindowX {
 protected:
  static StateTree shxTree() {
    StateTree tree;
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    tree.ensureProp(paths::parse("protocols/commands/learnArm"), PropType::Trigger);
    for (const char* t : {"protocols/commands/learnPath", "protocols/commands/learnProtocols", "protocols/learn/target"})
      tree.ensureProp(paths::parse(t), PropType::Text);
    return tree;
  }
  // Map mode's light blue (the colour of all protocols) around the rectangle's edge.
  int overlayPixels(const ui::ProbeRect& r) {
    return bandPixels(r, 3, [](const std::uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 60 && p[1] > p[0] + 25; });
  }
  // Window rectangles: "window/<id>" as the shell probes them.
  ui::ProbeRect windowRect(const std::string& id) {
    const auto it = probes.find("window/" + id);
    EXPECT_NE(it, probes.end()) << "no window " << id;
    return it != probes.end() ? it->second : ui::ProbeRect{};
  }

};

TEST_F(ShellXTest, InMapModeAClickOnASliderArmsALearnAndTheOverlayShows) {
  test::TreeAnsweringApp app(bridge, shxTree(), shxLearn);
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  ASSERT_GT(probes.count("layer/0/opacity"), 0u) << "the deck window shows no opacity fader";
  ASSERT_GT(probes.count("mapChip"), 0u);
  const ui::ProbeRect fader = probes.at("layer/0/opacity");
  const int before = overlayPixels(fader);
  ASSERT_GE(before, 0) << "the X server gave no picture of the window";

  clickAt(ui, probes.at("mapChip"));
  clickAt(ui, probes.at("layer/0/opacity"));
  frames(ui, 6);
  // A deck window's layer controls learn by position: layers never move within their deck.
  bool armed = false;
  for (const UiEdit& e : app.takeEdits())
    if (e.kind == UiEditKind::fire && paths::toText(e.path) == "protocols/commands/learnArm")
      for (const UiArgEdit& a : e.args)
        armed |= a.isText && a.text == "compositor/decks/0/pos/0/opacity";
  EXPECT_TRUE(armed) << "no learn armed for the fader";
  const ui::ProbeRect now = probes.at("layer/0/opacity");
  const int after = overlayPixels(now);
  // The learn target's outline runs all round the fader, at least 2 px thick.
  EXPECT_GT(after, before + int(now.w + now.h)) << "before " << before << ", after " << after;
  ui.finish();
}

TEST_F(ShellXTest, ATabDraggedOntoAnotherWindowsRightEdgeDocksThereAndARestartKeepsIt) {
  const std::filesystem::path workspaces = std::filesystem::path(config.path) / "workspaces";
  std::filesystem::create_directories(workspaces);
  std::ofstream(workspaces / "Play.windows") << "notepad\nmacros\n";
  {
    test::TreeAnsweringApp app(bridge, shxTree());
    UserInterface ui(bridge, *platform, features, pictures);
    ASSERT_TRUE(start(ui));
    // The default layout: the Notepad in the middle, Macros on its right.
    ASSERT_LT(windowRect("notepad").x, windowRect("macros").x);
    ASSERT_GT(probes.count("tab/Notepad"), 0u);
    const ui::ProbeRect tab = probes.at("tab/Notepad");
    const ui::ProbeRect macros = windowRect("macros");
    // Macros' right drop target: 1.2 targets right of its middle.
    const float s = 32.f;
    const int tx = int(macros.cx() + 1.2f * s), ty = int(macros.cy());

    GLFWwindow* window = platform->mainWindow();
    ASSERT_TRUE(test::xtestMove(window, int(tab.cx()), int(tab.cy()))) << "no XTest here";
    frames(ui, 2);
    test::xtestButton(1, true);
    frames(ui, 2);
    // Pull it down out of its bar, then across onto the target.
    for (int i = 1; i <= 6; ++i) {
      test::xtestMove(window, int(tab.cx()), int(tab.cy()) + 15 * i);
      frames(ui, 1);
    }
    for (int i = 1; i <= 10; ++i) {
      const float f = float(i) / 10.f;
      test::xtestMove(window, int(tab.cx() + (float(tx) - tab.cx()) * f),
                      int(tab.cy() + 90.f + (float(ty) - tab.cy() - 90.f) * f));
      frames(ui, 1);
    }
    frames(ui, 2);
    test::xtestButton(1, false);
    frames(ui, 6);
    EXPECT_GT(windowRect("notepad").x, windowRect("macros").x) << "the Notepad did not dock right of Macros";
    ui.finish();
  }
  const std::string layout = test::slurp((workspaces / "Play.ini").string());
  EXPECT_NE(layout.find("DockWindow"), std::string::npos) << layout;

  // A restart reads the same layout back.
  probes.clear();
  test::TreeAnsweringApp app(bridge, shxTree());
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  EXPECT_GT(windowRect("notepad").x, windowRect("macros").x) << layout;
  EXPECT_GT(windowRect("notepad").w, 50.f);
  ui.finish();
}

}  // namespace
}  // namespace ovrak
