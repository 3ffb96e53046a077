// The dock layer's model: splits give rectangles, windows move between
// leaves, and a layout survives its text form; broken lines are skipped.
#include <gtest/gtest.h>

#include "dock/DockModel.h"

namespace ovrak::ui::dock {
namespace {

constexpr std::uint32_t kDockTestSpace = 0xC0FFEE01u;

TEST(DockModel, SplitsGiveWholePixelRectangles) {
  struct Row {
    Split dir;
    float ratio;
    Rect first, second;
  };
  const Row rows[] = {
      {Split::x, 0.25f, {0, 20, 480, 1060}, {480, 20, 1440, 1060}},
      {Split::y, 0.5f, {0, 20, 1920, 530}, {0, 550, 1920, 530}},
      {Split::x, 0.0f, {0, 20, 96, 1060}, {96, 20, 1824, 1060}},  // clamped to the smallest share
      {Split::y, 2.0f, {0, 20, 1920, 1007}, {0, 1027, 1920, 53}},
  };
  for (const Row& r : rows) {
    DockModel m;
    m.addSpace(kDockTestSpace);
    std::uint32_t a = 0, b = 0;
    ASSERT_TRUE(m.splitNode(kDockTestSpace, r.dir, r.ratio, a, b));
    m.layout(kDockTestSpace, {0, 20, 1920, 1060});
    EXPECT_EQ(m.node(a)->rect, r.first) << int(r.dir) << " " << r.ratio;
    EXPECT_EQ(m.node(b)->rect, r.second) << int(r.dir) << " " << r.ratio;
    EXPECT_EQ(m.leafAt(kDockTestSpace, r.second.x + 1, r.second.y + 1), m.node(b));
  }
}

TEST(DockModel, DockBesideSplitsTheNeighboursLeafOnThatSide) {
  struct Row {
    Side side;
    Rect notepad;
  };
  const Row rows[] = {{Side::right, {1440, 0, 480, 1000}},
                      {Side::left, {0, 0, 480, 1000}},
                      {Side::up, {0, 0, 1920, 250}},
                      {Side::down, {0, 750, 1920, 250}}};
  for (const Row& r : rows) {
    DockModel m;
    m.addSpace(kDockTestSpace);
    ASSERT_TRUE(m.dockWindow("Deck 1###deck0", kDockTestSpace));
    ASSERT_TRUE(m.dockBeside("Notepad###notepad", "Deck 1###deck0", r.side, 0.25f));
    m.layout(kDockTestSpace, {0, 0, 1920, 1000});
    const Node* n = m.nodeOfWindow("Notepad###notepad");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->rect, r.notepad) << int(r.side);
    EXPECT_TRUE(m.docked("Deck 1###deck0"));
    EXPECT_FALSE(m.hiddenTab("Deck 1###deck0"));
  }
}

TEST(DockModel, TabsJoinMoveAndLeaveAndEmptyLeavesMergeAway) {
  DockModel m;
  m.addSpace(kDockTestSpace);
  m.dockWindow("a", kDockTestSpace);
  m.dockBeside("b", "a", Side::right, 0.3f);
  m.dockBeside("c", "b", Side::center, 0.f);
  const Node* leaf = m.nodeOfWindow("b");
  ASSERT_EQ(leaf, m.nodeOfWindow("c"));
  EXPECT_EQ(leaf->tabs, (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(m.hiddenTab("b"));
  m.moveTab(leaf->id, 1, 0);
  EXPECT_EQ(m.nodeOfWindow("b")->tabs, (std::vector<std::string>{"c", "b"}));

  // Closing the selected tab selects its neighbour.
  m.undock("c");
  EXPECT_EQ(m.nodeOfWindow("b")->selected, "b");
  // The last tab leaving a leaf merges the split back into one leaf.
  m.undock("b");
  EXPECT_FALSE(m.docked("b"));
  const Node* root = m.node(kDockTestSpace);
  ASSERT_TRUE(root->leaf());
  EXPECT_EQ(root->tabs, (std::vector<std::string>{"a"}));
  EXPECT_EQ(m.nodes().size(), 1u);
}

TEST(DockModel, DockingOntoTheSiblingOfItsOwnLeafStillLands) {
  DockModel m;
  m.addSpace(kDockTestSpace);
  m.dockWindow("a", kDockTestSpace);
  m.dockBeside("b", "a", Side::right, 0.5f);
  const std::uint32_t aLeaf = m.nodeOfWindow("a")->id;
  // b's leaf empties and merges, so a's leaf moves up into the root.
  ASSERT_TRUE(m.dockAt("b", aLeaf, Side::down, 0.4f));
  m.layout(kDockTestSpace, {0, 0, 100, 100});
  EXPECT_EQ(m.nodeOfWindow("b")->rect, (Rect{0, 60, 100, 40}));
  EXPECT_EQ(m.nodeOfWindow("a")->rect, (Rect{0, 0, 100, 60}));
  ASSERT_TRUE(m.dockWindow("b", m.nodeOfWindow("a")->id));
  EXPECT_EQ(m.nodeOfWindow("a")->tabs, (std::vector<std::string>{"a", "b"}));
}

TEST(DockModel, LayoutRoundTripsThroughItsText) {
  DockModel m;
  m.addSpace(kDockTestSpace);
  m.dockWindow("Deck 1###deck0", kDockTestSpace);
  m.dockBeside("Notepad###notepad", "Deck 1###deck0", Side::right, 0.3f);
  m.dockBeside("Log###log", "Notepad###notepad", Side::center, 0.f);
  m.select("Notepad###notepad");
  m.dockBeside("Monitor###monitor0", "Deck 1###deck0", Side::down, 0.25f);
  const std::string text = m.save();

  DockModel back;
  EXPECT_EQ(back.load(text), 0);
  EXPECT_EQ(back.save(), text);
  m.layout(kDockTestSpace, {0, 0, 1000, 800});
  back.layout(kDockTestSpace, {0, 0, 1000, 800});
  for (const char* w : {"Deck 1###deck0", "Notepad###notepad", "Log###log", "Monitor###monitor0"})
    EXPECT_EQ(back.nodeOfWindow(w)->rect, m.nodeOfWindow(w)->rect) << w;
  EXPECT_TRUE(back.hiddenTab("Log###log"));
  EXPECT_FALSE(back.hiddenTab("Notepad###notepad"));
}

TEST(DockModel, BrokenLinesAreSkippedAndTheRestLoads) {
  const std::string text =
      "DockSpace ID=0xC0FFEE01 Split=X Ratio=0.5000\n"
      "DockNode ID=0x00000002 Parent=0xC0FFEE01 Split=- Ratio=0.5000\n"
      "DockNode ID=0x00000003 Parent=0xC0FFEE01 Split=- Ratio=zz\n"     // bad ratio
      "DockNode ID=0x00000004 Parent=0x0BADBAD0 Split=- Ratio=0.5\n"    // unknown parent
      "DockWindow Node=0x00000002 Selected=1 Name=Notepad###notepad\n"
      "DockWindow Node=0x00000099 Selected=1 Name=Log###log\n"          // unknown node
      "DockWindow Node=0x00000002 Selected=0 Name=\n"                   // no name
      "garbage\n";
  DockModel m;
  EXPECT_EQ(m.load(text), 5);
  // The root lost its second child: it is one leaf again, holding nothing.
  const Node* root = m.node(kDockTestSpace);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->leaf());
  EXPECT_FALSE(m.docked("Log###log"));
  EXPECT_FALSE(m.docked("Notepad###notepad"));
  EXPECT_EQ(m.load(""), 0);
  EXPECT_FALSE(m.hasSpace(kDockTestSpace));
}

TEST(DockModel, DropTargetsSitAroundTheNodeCentre) {
  const Rect node{100, 100, 400, 300};
  EXPECT_EQ(dropTargetAt(node, 32, 300, 250), int(Side::center));
  EXPECT_EQ(dropTargetAt(node, 32, 300 + 38.4f, 250), int(Side::right));
  EXPECT_EQ(dropTargetAt(node, 32, 300 - 38.4f, 250), int(Side::left));
  EXPECT_EQ(dropTargetAt(node, 32, 300, 250 - 38.4f), int(Side::up));
  EXPECT_EQ(dropTargetAt(node, 32, 300, 250 + 38.4f), int(Side::down));
  EXPECT_EQ(dropTargetAt(node, 32, 110, 110), -1);
}

}  // namespace
}  // namespace ovrak::ui::dock
