#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellHarness.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak {
namespace {

bool navNothingToShow(const StateTree&, int, std::string&) { return false; }

struct NavRig {
  explicit NavRig(const std::string& folder) : h(folder) {}
  ui::NavigationFrame frame() {
    ui::FrameInputs in;
    h.shell.workspace = &h.store;
    h.shell.gatherFrameFacts(ui, in);
    ui::NavigationFrame f = h.shell.navigationFrame();
    h.shell.clearFrameFacts();
    h.shell.workspace = nullptr;
    return f;
  }
  // Windows known to the store and drawn by the registry, and nothing else.
  void windows(const std::vector<FeaturePanel>& defs) {
    h.store.registerWindows(defs, false);
    h.shell.registry.clear();
    for (const FeaturePanel& d : defs) {
      ui::PanelDef p;
      p.def = d;
      h.shell.registry.add(std::move(p));
    }
  }
  test::ShellHarness h;
  UiTree ui{h.tree, h.outbox};
};

FeaturePanel navWindow(const char* id, const char* title, int section, const char* group = "",
                       FeaturePanel::TitleFn titleFor = nullptr) {
  FeaturePanel d;
  d.id = id;
  d.title = title;
  d.imguiName = std::string("###nav_") + id;
  d.section = section;
  d.group = group;
  d.titleFor = titleFor;
  return d;
}

TEST(NavigationFrame, WithoutALiveActiveDeckTheCardsAreTheDefaultOnes) {
  test::TempFolder tmp;
  NavRig r(tmp.path().string());
  const ui::NavigationFrame f = r.frame();
  EXPECT_EQ(f.activeDeck, 0);
  EXPECT_FALSE(f.grid);
  ASSERT_EQ(f.cards.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(f.cards[std::size_t(i)].name, "Card " + std::to_string(i + 1));
    EXPECT_FALSE(f.cards[std::size_t(i)].onAir);
  }
  EXPECT_EQ(f.workspaces, std::vector<std::string>{"Play"});
  EXPECT_EQ(f.activeWorkspace, 0);
}

TEST(NavigationFrame, NamedCardsThenDefaultNamesAndTheOneOnAir) {
  test::TempFolder tmp;
  NavRig r(tmp.path().string());
  schema::declareCompositor(r.h.tree);
  r.h.tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).fval = 0.f;
  const char* names[6] = {"Intro", "Drop", "Break", "Build", "Outro", ""};
  for (int i = 0; i < 6; ++i) {
    const std::string base = "compositor/decks/0/cards/list/" + std::to_string(i) + "/";
    r.h.tree.ensureProp(paths::parse(base + "id"), PropType::Int).fval = float(100 + i);
    r.h.tree.ensureProp(paths::parse(base + "name"), PropType::Text).sval = names[i];
  }
  r.h.tree.ensureProp(paths::parse("compositor/decks/0/cards/onAirId"), PropType::Int).fval = 102.f;
  const ui::NavigationFrame f = r.frame();
  EXPECT_EQ(f.activeDeck, 1);
  ASSERT_EQ(f.cards.size(), 32u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.cards[std::size_t(i)].name, names[i]);
  for (int i = 5; i < 32; ++i) EXPECT_EQ(f.cards[std::size_t(i)].name, "Card " + std::to_string(i + 1));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(f.cards[std::size_t(i)].onAir, i == 2) << i;
  EXPECT_FALSE(f.grid);
}

TEST(NavigationFrame, SectionsSortByFoldedTitleKeepGroupsTogetherAndDropEmptyOnes) {
  test::TempFolder tmp;
  NavRig r(tmp.path().string());
  r.windows({
      navWindow("b", "beta", 0),
      navWindow("z", "Alpha", 0),
      navWindow("a", "alpha", 0),
      navWindow("al", "Alph", 0),
      navWindow("hidden", "Hidden", 1, "", &navNothingToShow),
      navWindow("m1", "Aa monitor", 2, "Monitors"),
      navWindow("mid", "Bb", 2),
      navWindow("m2", "Cc monitor", 2, "Monitors"),
      navWindow("help", "Help", 5),
  });
  const ui::NavigationFrame f = r.frame();
  ASSERT_EQ(f.sections.size(), 3u);
  EXPECT_STREQ(f.sections[0].title, "Perform");
  EXPECT_STREQ(f.sections[1].title, "Setup");
  EXPECT_STREQ(f.sections[2].title, "Help");
  const auto ids = [](const ui::NavigationSection& s) {
    std::vector<std::string> out;
    for (const ui::NavigationWindow& w : s.windows) out.push_back(w.id);
    return out;
  };
  EXPECT_EQ(ids(f.sections[0]), (std::vector<std::string>{"al", "a", "z", "b"}));
  EXPECT_EQ(ids(f.sections[1]), (std::vector<std::string>{"m1", "m2", "mid"}));
  EXPECT_EQ(f.sections[0].windows[2].title, "Alpha");
}

TEST(NavigationFrame, OutsideAFrameTheRecordIsEmpty) {
  test::TempFolder tmp;
  NavRig r(tmp.path().string());
  const ui::NavigationFrame f = r.h.shell.navigationFrame();
  EXPECT_TRUE(f.selection.empty());
  EXPECT_TRUE(f.workspaces.empty());
  EXPECT_EQ(f.activeWorkspace, -1);
  EXPECT_EQ(f.activeDeck, 0);
  EXPECT_TRUE(f.cards.empty());
  EXPECT_TRUE(f.sections.empty());
}

}  // namespace
}  // namespace ovrak
