// A deck window on a real main window under an Xvfb of its own, driven by XTest pointer
// input: what a click on a layer's content cell sends and what the window
// then draws. The application's side is a thread that answers each frame with
// the tree, after applying the value edits it received.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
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

  clickAt(ui, cell, 6);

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

TEST_F(DeckWindowXTest, RightClickOnTheBackgroundOpensTheDeckMenuWhoseAddDeckOpensTheNextDecksWindow) {
  // Two decks live: Add deck makes the third.
  StateTree tree = dwxTree();
  schema::declareDeck(tree, 1, 2);
  tree.findProp(paths::parse("compositor/decks/1/live"))->fval = 1.f;
  test::TreeAnsweringApp app(bridge, std::move(tree));
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  ASSERT_GT(probes.count("window/deck0"), 0u) << "no window for deck 1";
  EXPECT_EQ(probes.count("window/deck2"), 0u);
  const ui::ProbeRect win = probes.at("window/deck0");
  app.takeEdits();

  GLFWwindow* window = platform->mainWindow();
  ASSERT_TRUE(test::xtestMove(window, int(win.cx()), int(win.y + win.h) - 12)) << "no XTest here";
  frames(ui, 2);
  test::xtestButton(3, true);
  frames(ui, 2);
  test::xtestButton(3, false);
  frames(ui, 4);
  ASSERT_GT(probes.count("deck/add"), 0u) << "the deck menu did not open";
  const ui::ProbeRect add = probes.at("deck/add");
  test::xtestMove(window, int(add.cx()), int(add.cy()));
  frames(ui, 2);
  test::xtestButton(1, true);
  frames(ui, 2);
  test::xtestButton(1, false);
  frames(ui, 8);

  bool live = false;
  for (const UiEdit& e : app.takeEdits())
    if (e.kind == UiEditKind::setFloat && paths::toText(e.path) == "compositor/decks/2/live") live = e.value == 1.f;
  EXPECT_TRUE(live) << "no edit making deck 3 live";
  EXPECT_GT(probes.count("window/deck2"), 0u) << "deck 3's window did not open";
  ui.finish();
}

TEST_F(DeckWindowXTest, InAGridDeckTheArrowKeysMoveTheCellSelectionAndPreviewTheCell) {
  StateTree tree = dwxTree();
  tree.findProp(paths::parse("compositor/decks/0/mode"))->fval = 2.f;
  tree.ensureProp(paths::parse("cards/commands/cellPreview"), PropType::Trigger);
  // Rows top first: slots 2, 1, 0; columns 11 and 12.
  const char* cells[] = {"2 1 0 Waves\n", "1 1 0 Beam\n"};
  for (int i = 0; i < 2; ++i) {
    const std::string c = "compositor/decks/0/cards/list/" + std::to_string(i) + "/";
    tree.ensureProp(paths::parse(c + "id"), PropType::Int).fval = float(11 + i);
    tree.ensureProp(paths::parse(c + "name"), PropType::Text).sval = i ? "Drop" : "Intro";
    tree.ensureProp(paths::parse(c + "cells"), PropType::Text).sval = cells[i];
  }
  test::TreeAnsweringApp app(bridge, std::move(tree));
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  ASSERT_GT(probes.count("grid0/cell2/0/band"), 0u) << "the Grid deck window shows no cell";
  const ui::ProbeRect band = probes.at("grid0/cell2/0/band");
  app.takeEdits();
  // Previewing a cell by its name selects it (and gives the window the keyboard).
  clickAt(ui, band);
  const auto previews = [&] {
    std::vector<std::string> out;
    for (const UiEdit& e : app.takeEdits()) {
      if (e.kind != UiEditKind::fire || paths::toText(e.path) != "cards/commands/cellPreview") continue;
      std::string args;
      for (const UiArgEdit& a : e.args) args += std::to_string(int(a.value)) + " ";
      out.push_back(args);
    }
    return out;
  };
  EXPECT_EQ(previews(), std::vector<std::string>{"0 2 11 "});
  // Right, then Down: each lands on one cell and previews it.
  tapKey(ui, 0xff53ul, GLFW_KEY_RIGHT);  // XK_Right
  tapKey(ui, 0xff54ul, GLFW_KEY_DOWN);   // XK_Down
  EXPECT_EQ(previews(), (std::vector<std::string>{"0 2 12 ", "0 1 12 "}));
  ui.finish();
}

}  // namespace
}  // namespace ovrak
