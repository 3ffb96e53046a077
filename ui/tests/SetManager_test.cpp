// The set manager: its readers by tables, then the table and the bar in
// headless frames, checked by the action each gesture answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ControlHarness.h"
#include "ShownTooltip.h"
#include "ovrak/ui/FilePicker.h"
#include "ovrak/ui/SetManager.h"

namespace ovrak::ui {
namespace {

const Path& smListPath() {
  static const Path p = paths::parse("test/sets");
  return p;
}

void smSets(StateTree& t, const std::vector<std::array<const char*, 4>>& rows, int count = -1) {
  const std::string base = "test/sets/";
  t.ensureProp(paths::parse(base + "count"), PropType::Float).fval = float(count < 0 ? int(rows.size()) : count);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string r = base + "list/" + std::to_string(i) + "/";
    t.ensureProp(paths::parse(r + "slug"), PropType::Text).sval = rows[i][0];
    t.ensureProp(paths::parse(r + "name"), PropType::Text).sval = rows[i][1];
    t.ensureProp(paths::parse(r + "holders"), PropType::Text).sval = rows[i][2];
    t.ensureProp(paths::parse(r + "active"), PropType::Float).fval = rows[i][3][0] == '1' ? 1.f : 0.f;
    t.ensureProp(paths::parse(r + "created"), PropType::Text).sval = "2024-05-01T12:34:56Z";
  }
}

TEST(SetManagerText, CreatedAndExportNames) {
  EXPECT_EQ(setCreatedText("2024-05-01T12:34:56Z"), "2024-05-01 12:34");
  EXPECT_EQ(setCreatedText("2024-05-0"), "2024-05-0");
  EXPECT_EQ(setExportFileName("a/b:c"), "a-b-c.json");
  EXPECT_EQ(setExportFileName("x\\y"), "x-y.json");
  EXPECT_EQ(setExportFileName(""), "set.json");
}

TEST(SetManagerRows, StopAtTheFirstEntryWithoutASlug) {
  StateTree t;
  smSets(t, {{"a", "Alpha", "", "0"}, {"b", "", "", "1"}, {"", "Gap", "", "0"}, {"d", "Delta", "", "0"}}, 5);
  const std::vector<SetManagerRow> rows = setManagerRows(t, smListPath());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name, "b");  // no name: the slug
  EXPECT_TRUE(rows[1].active);
}

struct SetManagerTest : ::testing::Test {
  test::ControlHarness h;
  SetManager m;
  SetManagerSpec spec;
  SetBarAction last;
  std::vector<SetBarAction> actions;
  void SetUp() override { spec.listPath = smListPath(); }
  void step() {
    h.frame([&](UiTree&) { last = m.draw(h.tree, spec); });
    if (last.kind != SetBarAction::None) actions.push_back(last);
  }
  void click(const std::string& probe, bool twice = false) {
    step();
    const ProbeRect r = h.probes.at(probe);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      h.mouse(r.cx(), r.cy(), true);
      step();
      h.mouse(r.cx(), r.cy(), false);
      step();
    }
    step();
  }
};

TEST_F(SetManagerTest, NoRowsShowThePlaceholderAndOnlyNewAndResetWork) {
  spec.noun = "show";
  step();
  EXPECT_TRUE(h.probes.count("setmgr/empty"));
  for (const char* b : {"setmgr/Duplicate", "setmgr/Rename\xE2\x80\xA6", "setmgr/Delete\xE2\x80\xA6", "setmgr/up",
                        "setmgr/down", "setmgr/Switch to"})
    click(b);
  EXPECT_TRUE(actions.empty());
  click("setmgr/Reset order");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, SetBarAction::ResetOrder);
  click("setmgr/New\xE2\x80\xA6");
  EXPECT_EQ(m.prompt.title, "New show");
  EXPECT_TRUE(m.prompt.isOpen);
}

TEST_F(SetManagerTest, ADoubleClickSwitchesASingleOneOnlyWhenClicksOpen) {
  smSets(h.tree, {{"a", "Alpha", "", "1"}, {"b", "Beta", "", "0"}});
  click("setmgr/row/b");
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(m.selection, "b");
  click("setmgr/row/b", true);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, SetBarAction::Switch);
  EXPECT_EQ(actions[0].text, "b");
  actions.clear();
  click("setmgr/row/a", true);  // the current row: nothing
  EXPECT_TRUE(actions.empty());
  spec.clickOpens = true;
  click("setmgr/row/b");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].slug, "b");
}

TEST_F(SetManagerTest, MoveRenameAndDeleteNameTheSelectedRow) {
  smSets(h.tree, {{"a", "Alpha", "", "0"}, {"b", "Beta", "", "0"}, {"c", "Gamma", "", "0"}});
  click("setmgr/row/b");
  click("setmgr/down");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, SetBarAction::Move);
  EXPECT_EQ(actions[0].slug, "b");
  EXPECT_EQ(actions[0].index, 2);
  click("setmgr/Rename\xE2\x80\xA6");
  EXPECT_EQ(m.renameTarget, "b");
  EXPECT_STREQ(m.prompt.text, "Beta");
  step();
  click("Rename set/ok");
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1].kind, SetBarAction::Rename);
  EXPECT_EQ(actions[1].slug, "b");
  EXPECT_EQ(actions[1].text, "Beta");
  click("setmgr/Delete\xE2\x80\xA6");
  step();
  click("Delete set?/ok");
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[2].kind, SetBarAction::Delete);
  EXPECT_EQ(actions[2].slug, "b");
}

TEST_F(SetManagerTest, TheProtectedActiveSetCannotBeDeleted) {
  spec.protectActive = true;
  smSets(h.tree, {{"a", "Alpha", "", "1"}});
  click("setmgr/Delete\xE2\x80\xA6");
  EXPECT_FALSE(m.confirm.isOpen);
  EXPECT_TRUE(actions.empty());
}

TEST_F(SetManagerTest, ExportOffersACleanFileNameAndReturnsThePath) {
  std::vector<PickRequest> shown;
  std::vector<PickCompletion> pending;
  FilePicker picker([&](PickRequest r, PickCompletion c, std::function<void(PickFallback)>) {
    shown.push_back(std::move(r));
    pending.push_back(std::move(c));
  });
  spec.picker = &picker;
  smSets(h.tree, {{"abc", "a/b:c", "", "0"}});
  click("setmgr/Export\xE2\x80\xA6");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].mode, PickMode::SaveFile);
  EXPECT_EQ(shown[0].defaultName, "a-b-c.json");
  pending[0]("/tmp/out.json");
  step();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, SetBarAction::Export);
  EXPECT_EQ(actions[0].text, "/tmp/out.json");
  EXPECT_EQ(actions[0].slug, "abc");
}

// Whether a tooltip closed the harness's text log, and the text it showed.
struct ShownTooltip {
  bool shown;
  std::string text;
};
ShownTooltip hoverAndRead(test::ControlHarness& h, const std::function<void()>& step, float x, float y) {
  h.mouse(x, y, false);
  step();
  h.captureText = true;
  step();
  h.captureText = false;
  std::string text = h.text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return {test::tooltipShown(), text};
}

TEST_F(SetManagerTest, ARowNameCutByItsColumnShowsWholeOnHover) {
  const std::string longName =
      "A show whose name runs on and on, far past the width of its column in the table, and then on "
      "again, and on, until no column of this window could hold it";
  smSets(h.tree, {{"a", "Alpha", "", "0"}, {"b", longName.c_str(), "", "0"}});
  step();
  ASSERT_GT(ImGui::CalcTextSize(longName.c_str()).x, 600.f);
  struct Row {
    const char* probe;
    const char* name;
    bool tip;
  } rows[] = {{"setmgr/row/a", "Alpha", false}, {"setmgr/row/b", longName.c_str(), true}};
  for (const Row& r : rows) {
    const ProbeRect rect = h.probes.at(r.probe);
    const ShownTooltip t = hoverAndRead(h, [&] { step(); }, rect.x + 20.f, rect.cy());
    EXPECT_EQ(t.shown, r.tip) << r.name;
    if (r.tip) EXPECT_EQ(t.text.substr(t.text.size() - std::strlen(r.name)), r.name) << "the name, not its id";
  }
}

struct SetBarTest : ::testing::Test {
  test::ControlHarness h;
  SetBarState state;
  SetBarSpec spec;
  std::vector<SetBarAction> actions;
  std::vector<std::pair<std::string, std::string>> items{{"a", "Alpha"}, {"b", "Beta"}};
  std::string current = "a";
  std::string currentLabel = "Alpha";
  void step() {
    h.frame([&](UiTree&) {
      SetBarAction a = SetManager::drawBar(state, items, current, current.empty() ? "" : currentLabel, spec, nullptr);
      if (a.kind != SetBarAction::None) actions.push_back(std::move(a));
    });
  }
  void click(const std::string& probe) {
    step();
    const ProbeRect r = h.probes.at(probe);
    h.mouse(r.cx(), r.cy(), true);
    step();
    h.mouse(r.cx(), r.cy(), false);
    step();
    step();
  }
};

TEST_F(SetBarTest, DeleteWithoutAQuestionActsAtOnce) {
  click("setbar/Delete");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, SetBarAction::Delete);
  click("setbar/New");
  EXPECT_EQ(state.prompt.title, "New set");
}

TEST_F(SetBarTest, WithNothingChosenRenameAndDeleteAreDisabledAndNoneIsNotOffered) {
  spec.noneLabel = "None";
  spec.allowNone = false;
  current.clear();
  click("setbar/Rename");
  click("setbar/Delete");
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(state.prompt.isOpen);
  click(std::string("setbar/") + spec.comboId);
  EXPECT_TRUE(h.probes.count("setbar/item/a"));
  click("setbar/item/b");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, SetBarAction::Switch);
  EXPECT_EQ(actions[0].text, "b");
}

TEST_F(SetBarTest, TheComboShowsAWholeLabelThatDoesNotFitOnHover) {
  struct Row {
    const char* label;
    float comboWidth;
    bool tip;
  } rows[] = {
      {"Alpha", 170.f, false},
      {"A set with a name far too long for the bar", 170.f, true},
      {"Alpha", 40.f, true},
  };
  for (const Row& r : rows) {
    currentLabel = r.label;
    spec.comboWidth = r.comboWidth;
    step();
    const ProbeRect rect = h.probes.at(std::string("setbar/") + spec.comboId);
    const ShownTooltip t = hoverAndRead(h, [&] { step(); }, rect.cx(), rect.cy());
    EXPECT_EQ(t.shown, r.tip) << r.label << " at " << r.comboWidth;
    if (r.tip) EXPECT_EQ(t.text.substr(t.text.size() - std::strlen(r.label)), r.label);
  }
}

}  // namespace
}  // namespace ovrak::ui
