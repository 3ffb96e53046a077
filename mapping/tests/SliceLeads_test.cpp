#include <gtest/gtest.h>

#include <string>

#include "MappingLogicFixture.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/SliceLeads.h"

namespace ovrak::mapping {
namespace {

class SliceLeadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declareSchema(tree);
    ListRef(tree, paths::parse("mapping/0/slices")).grow(4);
    for (int i = 0; i < 4; ++i) set(i, "id", float(i + 1));  // ids 1..4 at rows 0..3
  }
  std::string at(int i, const std::string& key) { return "mapping/0/slices/" + std::to_string(i) + "/" + key; }
  void set(int i, const std::string& key, float v) { tree.setFloat(paths::parse(at(i, key)), v); }
  float get(int i, const std::string& key) { return tree.findProp(paths::parse(at(i, key)))->fval; }
  std::string text(int i, const std::string& key) { return tree.findProp(paths::parse(at(i, key)))->sval; }
  StateTree tree;
  LeadMemory memory;
};

TEST_F(SliceLeadsTest, ChainsResolveToTheirRoot) {
  set(2, "lead", 2.f);  // C -> B
  set(1, "lead", 1.f);  // B -> A
  set(3, "lead", 9.f);  // an id nobody has
  EXPECT_EQ(resolveLead(tree, 0, 2).leader, 0);
  EXPECT_EQ(resolveLead(tree, 0, 1).leader, 0);
  EXPECT_EQ(resolveLead(tree, 0, 0).leader, -1);
  const LeadResolution unknown = resolveLead(tree, 0, 3);
  EXPECT_EQ(unknown.leadId, 9);
  EXPECT_EQ(unknown.leadIndex, -1);
  EXPECT_EQ(unknown.leader, -1);
  EXPECT_EQ(followersOf(tree, 0, 0), (std::vector<int>{1, 2}));
  EXPECT_TRUE(leadWouldCycle(tree, 0, 0, 3));
  EXPECT_FALSE(leadWouldCycle(tree, 0, 0, 4));

  set(0, "in/w", 640.f);
  set(0, "fit", 3.f);
  tree.setText(paths::parse(at(0, "geom")), "{\"corners\":[]}");
  EXPECT_TRUE(syncFollowers(tree, 0));
  for (int i : {1, 2}) {
    EXPECT_EQ(get(i, "in/w"), 640.f);
    EXPECT_EQ(get(i, "fit"), 3.f);
    EXPECT_EQ(text(i, "geom"), "{\"corners\":[]}");
  }
  EXPECT_NE(get(3, "in/w"), 640.f);
  EXPECT_FALSE(syncFollowers(tree, 0));  // nothing left to copy
}

TEST_F(SliceLeadsTest, CyclesTakeBackTheNewestLead) {
  repairLeadCycles(tree, 0, memory);
  set(0, "lead", 2.f);  // A -> B, remembered next pass
  EXPECT_FALSE(repairLeadCycles(tree, 0, memory));
  set(1, "lead", 1.f);  // B -> A closes the cycle
  EXPECT_EQ(resolveLead(tree, 0, 0).leader, -1);
  EXPECT_TRUE(repairLeadCycles(tree, 0, memory));
  EXPECT_EQ(get(0, "lead"), 2.f);
  EXPECT_EQ(get(1, "lead"), 0.f);

  set(2, "lead", 3.f);  // its own id
  EXPECT_EQ(resolveLead(tree, 0, 2).leader, -1);
  EXPECT_TRUE(repairLeadCycles(tree, 0, memory));
  EXPECT_EQ(get(2, "lead"), 0.f);
}

TEST_F(SliceLeadsTest, FollowersTakeTheLeadersMasksAndKeepTheirOwnLook) {
  ListRef(tree, paths::parse(at(0, "inMasks"))).grow(6);
  ListRef(tree, paths::parse(at(1, "inMasks"))).grow(2);
  ListRef(tree, paths::parse(at(1, "outMasks"))).grow(3);
  for (int j = 0; j < 6; ++j) tree.setText(paths::parse(at(0, "inMasks/" + std::to_string(j) + "/file")), "m" + std::to_string(j));
  set(1, "inMasks/0/opacity", 0.5f);
  tree.setText(paths::parse(at(1, "inMasks/1/groups")), "2");
  set(0, "inMasks/4/opacity", 0.2f);
  set(1, "lead", 1.f);
  set(1, "opacity", 0.7f);
  EXPECT_TRUE(syncFollowers(tree, 0));
  EXPECT_EQ(get(1, "inMasks/count"), 6.f);
  EXPECT_EQ(get(1, "outMasks/count"), 0.f);
  EXPECT_EQ(get(1, "inMasks/0/opacity"), 0.5f);
  EXPECT_EQ(text(1, "inMasks/1/groups"), "2");
  EXPECT_EQ(get(1, "inMasks/4/opacity"), 1.f);
  EXPECT_EQ(text(1, "inMasks/4/groups"), "1");
  EXPECT_EQ(text(1, "inMasks/5/file"), "m5");
  EXPECT_EQ(get(1, "opacity"), 0.7f);
}

class SliceLeadsHistoryTest : public MappingLogicFixture {};

TEST_F(SliceLeadsHistoryTest, MovingALeaderIsOneStepWithItsFollowers) {
  fire("mappingSliceAdd");
  setF("mapping/0/slices/1/lead", 1.f);
  step();
  ASSERT_EQ(f("mapping/0/slices/1/in/w"), f("mapping/0/slices/0/in/w"));
  const float before = f("mapping/0/slices/0/in/cx");
  const std::size_t steps = logic.history(0).setHistory("default")->undoStack.size();
  setF("mapping/0/slices/0/in/cx", before + 50.f);
  step();
  EXPECT_EQ(f("mapping/0/slices/1/in/cx"), before + 50.f);
  EXPECT_EQ(logic.history(0).setHistory("default")->undoStack.size(), steps + 1);
  fire("mappingUndo");
  step();
  EXPECT_EQ(f("mapping/0/slices/0/in/cx"), before);
  EXPECT_EQ(f("mapping/0/slices/1/in/cx"), before);
  EXPECT_EQ(logic.history(0).setHistory("default")->undoStack.size(), steps);
  EXPECT_TRUE(logic.history(0).canRedo());
}

}  // namespace
}  // namespace ovrak::mapping
