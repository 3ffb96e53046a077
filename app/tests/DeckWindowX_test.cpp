// A deck window on a real main window under an Xvfb of its own, driven by XTest pointer
// input: what a click on a layer's content cell sends and what the window
// then draws. The application's side is a thread that answers each frame with
// the tree, after applying the value edits it received.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "InterfaceWindowX.h"
#include "XTestInput.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"

namespace ovrak {
namespace {

class DeckWindowXTest : public test::InterfaceWindowX {
 protected:
  // Deck 0 live with 3 layers, and the interface's layout.
  static StateTree dwxTree() {
    StateTree tree;
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    return tree;
  }
  // Pixels within 2 steps of the selection outline's near-white in a band
  // of 4 px around the rectangle.
  int outlinePixels(const ui::ProbeRect& r) {
    return bandPixels(r, 4, [](const std::uint8_t* p) {
      return std::abs(p[0] - 228) <= 2 && std::abs(p[1] - 228) <= 2 && std::abs(p[2] - 231) <= 2;
    });
  }
};

TEST_F(DeckWindowXTest, AClickOnAContentCellSelectsItAndDrawsTheOutline) {
  test::TreeAnsweringApp app(bridge, dwxTree());
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  // Layer 1's content: target 2.
  ASSERT_GT(probes.count("cell/2"), 0u) << "the deck window shows no cell for layer 1";
  const ui::ProbeRect cell = probes.at("cell/2");
  const int before = outlinePixels(cell);
  ASSERT_GE(before, 0) << "the X server gave no picture of the window";
  app.takeEdits();

  ASSERT_TRUE(test::xtestMove(platform->mainWindow(), int(cell.cx()), int(cell.cy()))) << "no XTest here";
  frames(ui, 2);
  test::xtestButton(1, true);
  frames(ui, 2);
  test::xtestButton(1, false);
  frames(ui, 6);

  bool selected = false;
  for (const UiEdit& e : app.takeEdits())
    if (e.kind == UiEditKind::setFloat && paths::toText(e.path) == "ui/selectionIndex") selected = e.value == 2.f;
  EXPECT_TRUE(selected) << "no edit of ui/selectionIndex to 2";
  // The application took the edit: the next frames outline the cell.
  const ui::ProbeRect now = probes.at("cell/2");
  const int after = outlinePixels(now);
  EXPECT_GT(after, before + int(now.w)) << "before " << before << ", after " << after;
  ui.finish();
}

TEST_F(DeckWindowXTest, DraggingAnOpacityFaderUpWritesTheValueTheApplicationKeeps) {
  StateTree tree = dwxTree();
  const Path opacity = paths::parse("compositor/decks/0/layers/0/opacity");
  ASSERT_NE(tree.findProp(opacity), nullptr);
  tree.findProp(opacity)->fval = 0.2f;
  test::TreeAnsweringApp app(bridge, tree);
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  ASSERT_GT(probes.count("layer/0/opacity"), 0u);
  const ui::ProbeRect f = probes.at("layer/0/opacity");
  app.takeEdits();

  GLFWwindow* window = platform->mainWindow();
  ASSERT_TRUE(test::xtestMove(window, int(f.cx()), int(f.y + f.h) - 2)) << "no XTest here";
  frames(ui, 2);
  test::xtestButton(1, true);
  frames(ui, 2);
  for (int i = 1; i <= 8; ++i) {
    test::xtestMove(window, int(f.cx()), int(f.y + f.h - 2.f - (f.h - 4.f) * float(i) / 8.f));
    frames(ui, 1);
  }
  test::xtestButton(1, false);
  frames(ui, 4);

  float last = -1.f;
  for (const UiEdit& e : app.takeEdits())
    if (e.kind == UiEditKind::setFloat && e.path == opacity) last = e.value;
  EXPECT_GT(last, 0.9f) << "the fader's last write";
  ui.finish();
}

}  // namespace
}  // namespace ovrak
