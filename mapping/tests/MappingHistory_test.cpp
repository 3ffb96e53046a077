#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MappingLogicFixture.h"
#include "ovrak/mapping/WarpMap.h"

namespace ovrak::mapping {
namespace {

class MappingHistoryTest : public MappingLogicFixture {
 protected:
  std::string geom0() { return t("mapping/0/slices/0/geom"); }
  // The first corner pin moved to x.
  std::string pinAt(float x) {
    WarpGeom g;
    EXPECT_TRUE(parseWarpGeom(geom0(), g));
    g.corners[0].x = x;
    return formatWarpGeom(g);
  }
  std::size_t undoSteps(int slot = 0) {
    const MappingHistory& h = logic.history(slot);
    const SetHistory* s = h.setHistory(h.activeSlug());
    return s ? s->undoStack.size() : 0;
  }
};

TEST_F(MappingHistoryTest, AGestureIsOneStep) {
  const std::string before = geom0();
  fire("mappingGestureBegin");
  for (int i = 1; i <= 200; ++i) {
    setT("mapping/0/slices/0/geom", pinAt(float(i)));
    step();
  }
  EXPECT_EQ(undoSteps(), 0u);
  const std::string after = geom0();
  fire("mappingGestureEnd");
  EXPECT_EQ(undoSteps(), 1u);
  EXPECT_TRUE(logic.history(0).canUndo());
  fire("mappingUndo");
  EXPECT_EQ(geom0(), before);
  EXPECT_FALSE(logic.history(0).canUndo());
  fire("mappingRedo");
  EXPECT_EQ(geom0(), after);
}

TEST_F(MappingHistoryTest, OnlyRealChangesAreSteps) {
  const std::string before = geom0();
  setT("mapping/0/slices/0/geom", pinAt(5.f));
  setT("mapping/0/slices/0/geom", before);  // set back before the history looks
  step();
  EXPECT_EQ(undoSteps(), 0u);
  fire("mappingUndo");  // nothing to undo
  EXPECT_EQ(geom0(), before);
  setF("mapping/0/pxPerMetre", 250.f);
  step();
  EXPECT_EQ(undoSteps(), 1u);
  fire("mappingUndo");
  EXPECT_EQ(f("mapping/0/pxPerMetre"), 100.f);
  EXPECT_TRUE(logic.history(0).canRedo());
  setF("mapping/0/slices/0/opacity", 0.5f);  // a new edit drops what could be redone
  step();
  EXPECT_FALSE(logic.history(0).canRedo());
  EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(MappingHistoryTest, KeepsTheNewestHundredSteps) {
  for (int i = 1; i <= 101; ++i) {
    setT("mapping/0/slices/0/geom", pinAt(float(i)));
    step();
  }
  EXPECT_EQ(undoSteps(), 100u);
  for (int i = 0; i < 100; ++i) fire("mappingUndo");
  EXPECT_EQ(geom0(), pinAt(1.f));  // the oldest kept state; the start is gone
  EXPECT_FALSE(logic.history(0).canUndo());
  fire("mappingUndo");
  EXPECT_EQ(geom0(), pinAt(1.f));
}

TEST_F(MappingHistoryTest, UndoRestoresIdCountersAndReferencesStayOutside) {
  fire("mappingSliceAdd");
  EXPECT_EQ(f("mapping/0/slices/1/id"), 2.f);
  fire("mappingSliceAdd");
  fire("mappingUndo");
  fire("mappingUndo");
  EXPECT_EQ(names(), (std::vector<std::string>{"Slice 1"}));
  fire("mappingRedo");
  EXPECT_EQ(names(), (std::vector<std::string>{"Slice 1", "Slice 2"}));
  fire("mappingSliceAdd");  // the redo stack goes, the counter is the restored one
  EXPECT_EQ(f("mapping/0/slices/2/id"), 3.f);
  EXPECT_FALSE(logic.history(0).canRedo());
}

TEST_F(MappingHistoryTest, EachSetKeepsItsStepsUntilDeleted) {
  setT("mapping/0/slices/0/name", "A edit");
  step();
  ASSERT_EQ(undoSteps(), 1u);
  arg("mappingSetName", "B");
  fire("mappingSetNew");
  EXPECT_EQ(logic.store(0).activeSlug, "b");
  EXPECT_FALSE(logic.history(0).canUndo());
  arg("mappingSetName", "default");
  fire("mappingSetSwitch");
  EXPECT_EQ(undoSteps(), 1u);
  fire("mappingUndo");
  EXPECT_EQ(names(), (std::vector<std::string>{"Slice 1"}));

  // Another slot taking the set drops the first slot's history of it.
  arg("mappingSlot", 3.f);
  fire("mappingSetSwitch");
  EXPECT_EQ(logic.history(0).setHistory("default"), nullptr);
  EXPECT_NE(logic.history(0).setHistory("b"), nullptr);
  arg("mappingSetName", "b");
  fire("mappingSetSwitch");
  arg("mappingSetSlug", "");
  fire("mappingSetDelete");
  EXPECT_EQ(logic.history(3).setHistory("b"), nullptr);
}

TEST_F(MappingHistoryTest, AnOpenGestureHoldsOnlyItsSlot) {
  arg("mappingSlot", 2.f);
  arg("mappingSetName", "Two");
  fire("mappingSetNew");
  fire("mappingGestureBegin");
  setT("mapping/2/slices/0/name", "held");
  setT("mapping/0/slices/0/name", "recorded");
  step();
  EXPECT_EQ(undoSteps(0), 1u);
  EXPECT_EQ(undoSteps(2), 0u);
  arg("mappingSetName", "Three");  // showing another set closes the gesture
  fire("mappingSetNew");
  EXPECT_FALSE(logic.history(2).gestureOpen());
}

TEST_F(MappingHistoryTest, EditedSlicesAreRepairedInTheTickThatSawThem) {
  fire("mappingSliceAdd");
  fire("mappingSliceAdd");  // ids 1, 2, 3
  const std::size_t steps = undoSteps();
  // A follower takes its leader's rect in the same tick; the pair is one step.
  setF("mapping/0/slices/0/in/cx", 300.f);
  setF("mapping/0/slices/1/lead", 1.f);
  step();
  EXPECT_EQ(f("mapping/0/slices/1/in/cx"), 300.f);
  EXPECT_EQ(undoSteps(), steps + 1);
  setF("mapping/0/slices/0/in/cx", 310.f);
  step();
  EXPECT_EQ(f("mapping/0/slices/1/in/cx"), 310.f);
  EXPECT_EQ(undoSteps(), steps + 2);

  // A lead that closes a cycle, and a slice naming itself, are taken back
  // at once, and leave the history where it was.
  const struct {
    const char* lead;
    float value;
  } refused[] = {{"mapping/0/slices/0/lead", 2.f}, {"mapping/0/slices/2/lead", 3.f}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.lead);
    setF(r.lead, r.value);
    step();
    EXPECT_EQ(f(r.lead), 0.f);
    EXPECT_EQ(f("mapping/0/slices/1/lead"), 1.f);
    EXPECT_EQ(undoSteps(), steps + 2);
  }

  // Undo restores the leader's old rect; the follower comes back with it and no step is added.
  fire("mappingUndo");
  EXPECT_EQ(f("mapping/0/slices/0/in/cx"), 300.f);
  EXPECT_EQ(f("mapping/0/slices/1/in/cx"), 300.f);
  step();
  EXPECT_EQ(undoSteps(), steps + 1);
  EXPECT_TRUE(logic.history(0).canRedo());
}

TEST_F(MappingHistoryTest, AutomaticFollowUpsAreFoldedUnlessAnEditIsPending) {
  MappingStore& store = logic.store(0);
  MappingHistory& history = logic.history(0);
  auto slicesVersion = [&] { return tree.findNode(paths::parse("mapping/0/slices"))->version; };
  // After a quiet tick, a follower catching up is folded into the current state.
  std::uint64_t v = slicesVersion();
  setF("mapping/0/slices/0/opacity", 0.25f);
  history.foldAutomaticChange(tree, store, v);
  step();
  EXPECT_EQ(undoSteps(), 0u);
  // With a user edit in the same tick the follow-up joins the user's step.
  setT("mapping/0/slices/0/name", "user");
  step();
  ASSERT_EQ(undoSteps(), 1u);
  setT("mapping/0/slices/0/name", "user again");
  v = slicesVersion();
  setF("mapping/0/slices/0/opacity", 0.75f);
  history.foldAutomaticChange(tree, store, v);
  step();
  EXPECT_EQ(undoSteps(), 2u);
  fire("mappingUndo");
  EXPECT_EQ(t("mapping/0/slices/0/name"), "user");
  EXPECT_EQ(f("mapping/0/slices/0/opacity"), 0.25f);
}

}  // namespace
}  // namespace ovrak::mapping
